<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Vigilon</name>
    <message>
        <source>Vigilon Test Email</source>
        <translation>Vigilon-Test-E-Mail</translation>
    </message>
    <message>
        <source>This is a test email from Vigilon, sent by &apos;vigilon-diag mail test&apos;.</source>
        <translation>Dies ist eine Test-E-Mail von Vigilon, gesendet mit „vigilon-diag mail test“.</translation>
    </message>
    <message>
        <source>Open Vigilon</source>
        <translation>Vigilon öffnen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Disk-Space check discovered a problem on the boot volume!</source>
        <translation>Die Speicherplatz-Prüfung hat ein Problem auf dem Startdatenträger festgestellt!</translation>
    </message>
    <message>
        <source>Disk-Space check discovered problems on %i of %i checked volume(s)!</source>
        <translation>Die Speicherplatz-Prüfung hat Probleme auf %i von %i geprüften Datenträger(n) festgestellt!</translation>
    </message>
    <message>
        <source>Disk-Space check discovered the boot volume has only %.2f%% space free.</source>
        <translation>Die Speicherplatz-Prüfung hat festgestellt, dass auf dem Startdatenträger nur noch %.2f %% frei sind.</translation>
    </message>
    <message>
        <source>Disk-Space check %i problematic volume: 
%@</source>
        <translation>Speicherplatz-Prüfung: %i problematische(r) Datenträger: 
%@</translation>
    </message>
    <message>
        <source>Disk-Space check (%@): ERROR: %i of %i volume(s) below minimum space</source>
        <translation>Speicherplatz-Prüfung (%@): FEHLER: %i von %i Datenträger(n) unter dem Mindestplatz</translation>
    </message>
    <message>
        <source>Disk-Space check did not find a problem on the boot volume.</source>
        <translation>Die Speicherplatz-Prüfung hat kein Problem auf dem Startdatenträger gefunden.</translation>
    </message>
    <message>
        <source>Disk-Space check did not find any problems on all %i checked volume(s).</source>
        <translation>Die Speicherplatz-Prüfung hat auf allen %i geprüften Datenträger(n) keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>Disk-Space check (%@): all %i volume(s) O.K.</source>
        <translation>Speicherplatz-Prüfung (%@): alle %i Datenträger O.K.</translation>
    </message>
    <message>
        <source>Disk-Space check found that checked volume(s) have at least %.2f%% space free.</source>
        <translation>Die Speicherplatz-Prüfung hat festgestellt, dass die geprüften Datenträger mindestens %.2f %% freien Platz haben.</translation>
    </message>
    <message>
        <source>Disk-Space check found no volume to measure.</source>
        <translation>Die Speicherplatz-Prüfung hat keinen Datenträger zum Messen gefunden.</translation>
    </message>
    <message>
        <source>I/O-Error check only works under admin accounts</source>
        <translation>Die E/A-Fehler-Prüfung funktioniert nur mit Administratorkonten</translation>
    </message>
    <message>
        <source>Error: not an admin account</source>
        <translation>Fehler: kein Administratorkonto</translation>
    </message>
    <message>
        <source>I/O-Error check was not able to read the system logfile.</source>
        <translation>Die E/A-Fehler-Prüfung konnte das Systemprotokoll nicht lesen.</translation>
    </message>
    <message>
        <source>Error: %i</source>
        <translation>Fehler: %i</translation>
    </message>
    <message>
        <source>I/O-Error check found %i problems on %i of %i checked disk(s)!</source>
        <translation>Die E/A-Fehler-Prüfung hat %i Probleme auf %i von %i geprüften Laufwerk(en) gefunden!</translation>
    </message>
    <message>
        <source>I/O Error check (%@): ERROR: found I/O Errors on %i disk(s)</source>
        <translation>E/A-Fehler-Prüfung (%@): FEHLER: E/A-Fehler auf %i Laufwerk(en) gefunden</translation>
    </message>
    <message>
        <source>I/O-Error check did not find any problems on all %i checked disk(s).</source>
        <translation>Die E/A-Fehler-Prüfung hat auf allen %i geprüften Laufwerk(en) keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>I/O-Error check took %.2f milliseconds to process %i bytes.</source>
        <translation>Die E/A-Fehler-Prüfung hat %.2f Millisekunden gebraucht, um %i Bytes zu verarbeiten.</translation>
    </message>
    <message>
        <source>I/O Error check (%@): all %i disk(s) O.K.</source>
        <translation>E/A-Fehler-Prüfung (%@): alle %i Laufwerk(e) O.K.</translation>
    </message>
    <message>
        <source>R.A.I.D. check found %i of %i connected set(s) to be degraded or offline!</source>
        <translation>Die R.A.I.D.-Prüfung hat %i von %i angeschlossenen Verbünden als herabgestuft oder offline erkannt!</translation>
    </message>
    <message>
        <source>R.A.I.D. check found %i of %i connected set(s) to be offline!</source>
        <translation>Die R.A.I.D.-Prüfung hat %i von %i angeschlossenen Verbünden als offline erkannt!</translation>
    </message>
    <message>
        <source>R.A.I.D. check found %i of %i connected set(s) to be degraded!</source>
        <translation>Die R.A.I.D.-Prüfung hat %i von %i angeschlossenen Verbünden als herabgestuft erkannt!</translation>
    </message>
    <message>
        <source>R.A.I.D. check did not find any problems on all %i checked set(s).</source>
        <translation>Die R.A.I.D.-Prüfung hat in allen %i geprüften Verbünden keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>R.A.I.D. check took %.2f milliseconds to execute.</source>
        <translation>Die R.A.I.D.-Prüfung hat %.2f Millisekunden gedauert.</translation>
    </message>
    <message>
        <source>R.A.I.D. check (%@): no RAID sets found</source>
        <translation>R.A.I.D.-Prüfung (%@): keine RAID-Verbünde gefunden</translation>
    </message>
    <message>
        <source>R.A.I.D. check (%@): ERROR: %i RAID sets OFFLINE and %i RAID sets DEGRADED</source>
        <translation>R.A.I.D.-Prüfung (%@): FEHLER: %i RAID-Verbünde OFFLINE und %i RAID-Verbünde HERABGESTUFT</translation>
    </message>
    <message>
        <source>R.A.I.D. check (%@): ERROR: %i of %i RAID sets DEGRADED</source>
        <translation>R.A.I.D.-Prüfung (%@): FEHLER: %i von %i RAID-Verbünden HERABGESTUFT</translation>
    </message>
    <message>
        <source>R.A.I.D. check (%@): ERROR: %i of %i RAID sets OFFLINE</source>
        <translation>R.A.I.D.-Prüfung (%@): FEHLER: %i von %i RAID-Verbünden OFFLINE</translation>
    </message>
    <message>
        <source>R.A.I.D. check (%@): O.K.: all %i RAID sets ONLINE</source>
        <translation>R.A.I.D.-Prüfung (%@): O.K.: alle %i RAID-Verbünde ONLINE</translation>
    </message>
    <message>
        <source>Status: Warning</source>
        <translation>Status: Warnung</translation>
    </message>
    <message>
        <source>R.A.I.D. check interrupted, &apos;diskutil&apos; did hang.</source>
        <translation>R.A.I.D.-Prüfung abgebrochen, „diskutil“ hing.</translation>
    </message>
    <message>
        <source>Error: &apos;diskutil&apos; did not complete within 30 seconds - output so far: %@</source>
        <translation>Fehler: „diskutil“ wurde nicht innerhalb von 30 Sekunden fertig – bisherige Ausgabe: %@</translation>
    </message>
    <message>
        <source>R.A.I.D. check interrupted, reading &apos;/proc/mdstat&apos; did hang.</source>
        <translation>R.A.I.D.-Prüfung abgebrochen, das Lesen von „/proc/mdstat“ hing.</translation>
    </message>
    <message>
        <source>Error: &apos;/proc/mdstat&apos; could not be read within 30 seconds - read so far: %@</source>
        <translation>Fehler: „/proc/mdstat“ konnte nicht innerhalb von 30 Sekunden gelesen werden – bisher gelesen: %@</translation>
    </message>
    <message>
        <source>R.A.I.D. check was not able to execute &apos;diskutil&apos;.</source>
        <translation>Die R.A.I.D.-Prüfung konnte „diskutil“ nicht ausführen.</translation>
    </message>
    <message>
        <source>Error: %@ %@ %@</source>
        <translation>Fehler: %@ %@ %@</translation>
    </message>
    <message>
        <source>R.A.I.D. check was not able to read &apos;/proc/mdstat&apos;.</source>
        <translation>Die R.A.I.D.-Prüfung konnte „/proc/mdstat“ nicht lesen.</translation>
    </message>
    <message>
        <source>The last S.M.A.R.T. check was skipped because the Mac is currently battery-powered.
You can enable S.M.A.R.T. checking on battery-power in the &apos;Advanced Options&apos;.</source>
        <translation>Die letzte S.M.A.R.T.-Prüfung wurde übersprungen, weil der Mac gerade im Akkubetrieb läuft.
In den „Erweiterten Optionen“ können Sie die S.M.A.R.T.-Prüfung im Akkubetrieb einschalten.</translation>
    </message>
    <message>
        <source>The last S.M.A.R.T. check was skipped because the computer is currently battery-powered.
You can enable S.M.A.R.T. checking on battery-power in the &apos;Advanced Options&apos; (smart_checkonbattery).</source>
        <translation>Die letzte S.M.A.R.T.-Prüfung wurde übersprungen, weil der Computer gerade im Akkubetrieb läuft.
In den „Erweiterten Optionen“ können Sie die S.M.A.R.T.-Prüfung im Akkubetrieb einschalten (smart_checkonbattery).</translation>
    </message>
    <message>
        <source>Last check was performed at %@ (Disk Status Check).</source>
        <translation>Die letzte Prüfung fand am %@ statt (Laufwerksstatus-Prüfung).</translation>
    </message>
    <message>
        <source>Last check was performed at %@ (Boot Disk Status Check).</source>
        <translation>Die letzte Prüfung fand am %@ statt (Statusprüfung des Startlaufwerks).</translation>
    </message>
    <message>
        <source>S.M.A.R.T. check (%@): ERROR: %i of %i disk(s) FAILING</source>
        <translation>S.M.A.R.T.-Prüfung (%@): FEHLER: %i von %i Laufwerk(en) FALLEN AUS</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check and self-test both found some of your disks to be failing!</source>
        <translation>Die S.M.A.R.T.-Statusprüfung und der Selbsttest haben beide Laufwerke gefunden, die ausfallen!</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check found %i disk(s) O.K., %i disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: 
 %@
S.M.A.R.T. scheduled self-test found the following disks to be FAILING:
 %@</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat %i Laufwerk(e) O.K. und %i Laufwerk(e) ohne S.M.A.R.T. gefunden; folgende Laufwerke FALLEN AUS: 
 %@
Der geplante S.M.A.R.T.-Selbsttest hat folgende Laufwerke als AUSFALLEND erkannt:
 %@</translation>
    </message>
    <message>
        <source>S.M.A.R.T. self-test determined %i disk(s) to be failing soon! Summary status check O.K.</source>
        <translation>Der S.M.A.R.T.-Selbsttest hat festgestellt, dass %i Laufwerk(e) bald ausfallen! Statusprüfung O.K.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. scheduled self-test found the following disks to be FAILING:
 %@
The normal summary status check did not find any problems on all %i checked disk(s).</source>
        <translation>Der geplante S.M.A.R.T.-Selbsttest hat folgende Laufwerke als AUSFALLEND erkannt:
 %@
Die normale Statusprüfung hat auf allen %i geprüften Laufwerk(en) keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check determined %i disk(s) to be failing soon! Self-test status O.K.</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat festgestellt, dass %i Laufwerk(e) bald ausfallen! Selbsttest O.K.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check found %i disk(s) O.K., %i disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: 
 %@
The automated S.M.A.R.T. self-test did not find any problems on all %i checked disk(s).</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat %i Laufwerk(e) O.K. und %i Laufwerk(e) ohne S.M.A.R.T. gefunden; folgende Laufwerke FALLEN AUS: 
 %@
Der automatische S.M.A.R.T.-Selbsttest hat auf allen %i geprüften Laufwerk(en) keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check determined %i disk(s) to be failing soon!</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat festgestellt, dass %i Laufwerk(e) bald ausfallen!</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check found %i disk(s) O.K., %i disk(s) not S.M.A.R.T. capable and the following disk(s) are FAILING: 
 %@</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat %i Laufwerk(e) O.K. und %i Laufwerk(e) ohne S.M.A.R.T. gefunden; folgende Laufwerke FALLEN AUS: 
 %@</translation>
    </message>
    <message>
        <source>S.M.A.R.T. check (%@): all %i disk(s) O.K.</source>
        <translation>S.M.A.R.T.-Prüfung (%@): alle %i Laufwerk(e) O.K.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check &amp; self-test did not find any problems on all %i checked disk(s).</source>
        <translation>Die S.M.A.R.T.-Statusprüfung und der Selbsttest haben auf allen %i geprüften Laufwerk(en) keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check &amp; self-test found %i disk(s) O.K. and %i disk(s) not S.M.A.R.T. capable.</source>
        <translation>Die S.M.A.R.T.-Statusprüfung und der Selbsttest haben %i Laufwerk(e) O.K. und %i Laufwerk(e) ohne S.M.A.R.T. gefunden.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check did not find any problems on all %i checked disk(s).</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat auf allen %i geprüften Laufwerk(en) keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check found %i disk(s) O.K. and %i disk(s) not S.M.A.R.T. capable.</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat %i Laufwerk(e) O.K. und %i Laufwerk(e) ohne S.M.A.R.T. gefunden.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status check got no answer: %i disk(s) not S.M.A.R.T. capable.</source>
        <translation>Die S.M.A.R.T.-Statusprüfung hat keine Antwort erhalten: %i Laufwerk(e) ohne S.M.A.R.T.</translation>
    </message>
    <message>
        <source>Last check was performed at %@ (Short Self-Test).</source>
        <translation>Die letzte Prüfung fand am %@ statt (kurzer Selbsttest).</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Fortschritt:</translation>
    </message>
    <message>
        <source>The test has been aborted</source>
        <translation>Der Test wurde abgebrochen</translation>
    </message>
    <message>
        <source>No test in progress</source>
        <translation>Kein Test läuft</translation>
    </message>
    <message>
        <source>An error occured or this disk does not support S.M.A.R.T. - full output follows:</source>
        <translation>Ein Fehler ist aufgetreten, oder dieses Laufwerk unterstützt S.M.A.R.T. nicht – die vollständige Ausgabe folgt:</translation>
    </message>
    <message>
        <source>S.M.A.R.T.</source>
        <translation>S.M.A.R.T.</translation>
    </message>
    <message>
        <source>I/O-Error</source>
        <translation>E/A-Fehler</translation>
    </message>
    <message>
        <source>R.A.I.D.</source>
        <translation>R.A.I.D.</translation>
    </message>
    <message>
        <source>Disk-Space</source>
        <translation>Speicherplatz</translation>
    </message>
    <message>
        <source>Check was not yet performed during this session.</source>
        <translation>Die Prüfung wurde in dieser Sitzung noch nicht ausgeführt.</translation>
    </message>
    <message>
        <source>Status: Check not yet performed</source>
        <translation>Status: Prüfung noch nicht ausgeführt</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>%@ check not yet performed</source>
        <translation>%@-Prüfung noch nicht ausgeführt</translation>
    </message>
    <message>
        <source>Status: Check disabled</source>
        <translation>Status: Prüfung ausgeschaltet</translation>
    </message>
    <message>
        <source>%@ check disabled</source>
        <translation>%@-Prüfung ausgeschaltet</translation>
    </message>
    <message>
        <source>Status: Error!</source>
        <translation>Status: Fehler!</translation>
    </message>
    <message>
        <source>Status: O.K.</source>
        <translation>Status: O.K.</translation>
    </message>
    <message>
        <source>Last check was performed at %@.</source>
        <translation>Die letzte Prüfung fand am %@ statt.</translation>
    </message>
    <message>
        <source>Vigilon has detected an error (status: &apos;FAILING&apos;) on the disk %D when performing the %C check! Failed S.M.A.R.T. tests are a serious indicator of impending disk failures - please follow the instructions in the &apos;What to do when Vigilon informs me about a S.M.A.R.T. error&apos; section in Vigilon&apos;s FAQ as soon as possible.</source>
        <translation>Vigilon hat bei der %C-Prüfung einen Fehler (Status: „FAILING“) auf dem Laufwerk %D festgestellt! Fehlgeschlagene S.M.A.R.T.-Tests sind ein ernstes Zeichen für einen bevorstehenden Ausfall – bitte folgen Sie so bald wie möglich den Anweisungen im Abschnitt „Was tun, wenn Vigilon einen S.M.A.R.T.-Fehler meldet“ der Vigilon-FAQ.</translation>
    </message>
    <message>
        <source>Vigilon has detected an &apos;I/O Error&apos; on the disk named %D! This is not a S.M.A.R.T. error, but repeated errors still can indicate a failing disk - please consult Vigilon&apos;s FAQ for recommendations how to proceed.
Full message from &apos;kernel.log&apos;:%F</source>
        <translation>Vigilon hat auf dem Laufwerk %D einen „E/A-Fehler“ festgestellt! Das ist kein S.M.A.R.T.-Fehler, aber wiederholte Fehler können trotzdem auf ein ausfallendes Laufwerk hinweisen – Empfehlungen zum weiteren Vorgehen finden Sie in der Vigilon-FAQ.
Vollständige Meldung aus dem Kernel-Protokoll:%F</translation>
    </message>
    <message>
        <source>Vigilon has detected a problem with one of the attached R.A.I.D. sets: %D has status &apos;%S&apos;!
Full message from &apos;diskutil&apos;: %F</source>
        <translation>Vigilon hat ein Problem mit einem der angeschlossenen R.A.I.D.-Verbünde festgestellt: %D hat den Status „%S“!
Vollständige Meldung von „diskutil“: %F</translation>
    </message>
    <message>
        <source>Vigilon has detected that the free space on the disk %D has fallen below the specified threshold (%S percent free).</source>
        <translation>Vigilon hat festgestellt, dass der freie Speicherplatz auf dem Laufwerk %D unter den eingestellten Schwellwert gefallen ist (%S Prozent frei).</translation>
    </message>
    <message>
        <source>Vigilon Disk Problem Notification (%C check)</source>
        <translation>Vigilon meldet ein Laufwerksproblem (%C-Prüfung)</translation>
    </message>
    <message>
        <source> Macintosh: %N 
 Hostname: %H 
 IP-address (v4): %4 
 IP-address (v6): %6 
 MAC-address: %M</source>
        <translation> Computer: %N 
 Hostname: %H 
 IP-Adresse (v4): %4 
 IP-Adresse (v6): %6 
 MAC-Adresse: %M</translation>
    </message>
    <message>
        <source>Update Check Failed</source>
        <translation>Suche nach Aktualisierungen fehlgeschlagen</translation>
    </message>
    <message>
        <source>The update-check failed - please check your internet connection and try again.</source>
        <translation>Die Suche nach Aktualisierungen ist fehlgeschlagen – bitte prüfen Sie Ihre Internetverbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>You are running %@ version %@ (build %i). The newest version is %@ (build %i).</source>
        <translation>Sie verwenden %@ Version %@ (Build %i). Die neueste Version ist %@ (Build %i).</translation>
    </message>
    <message>
        <source>No Update Available</source>
        <translation>Keine Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>This app is fully up-to-date.</source>
        <translation>Diese Anwendung ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Cool</source>
        <translation>Prima</translation>
    </message>
    <message>
        <source>Configuration problem warning: target for launch notification no longer available.

</source>
        <translation>Konfigurationsproblem: Das Ziel für die Start-Benachrichtigung ist nicht mehr vorhanden.

</translation>
    </message>
    <message>
        <source>Configuration problem warning: e-mail configuration no longer valid.

</source>
        <translation>Konfigurationsproblem: Die E-Mail-Einstellungen sind nicht mehr gültig.

</translation>
    </message>
    <message>
        <source>Build:</source>
        <translation>Build:</translation>
    </message>
    <message>
        <source> [SCALED: min: %.2f max: %.2f avg: %.2f last: %.2f]</source>
        <translation> [SKALIERT: min: %.2f max: %.2f Mittel: %.2f zuletzt: %.2f]</translation>
    </message>
    <message>
        <source> [RAW: min: %.2f max: %.2f avg: %.2f last: %.2f]</source>
        <translation> [ROH: min: %.2f max: %.2f Mittel: %.2f zuletzt: %.2f]</translation>
    </message>
    <message>
        <source>Vigilon S.M.A.R.T. attribute threshold notification</source>
        <translation>Vigilon-Meldung: S.M.A.R.T.-Attribut außerhalb des Schwellwerts</translation>
    </message>
    <message>
        <source>Vigilon detected that the attribute %@ of the disk %@ is outside your defined threshold. Attribute value: %.2f Defined bounds: [%.2f - %.2f]</source>
        <translation>Vigilon hat festgestellt, dass das Attribut %@ des Laufwerks %@ außerhalb Ihres Schwellwerts liegt. Attributwert: %.2f Festgelegter Bereich: [%.2f – %.2f]</translation>
    </message>
    <message>
        <source>error sending with Apple Mail</source>
        <translation>Fehler beim Senden mit Apple Mail</translation>
    </message>
    <message>
        <source>check internet connection</source>
        <translation>Internetverbindung prüfen</translation>
    </message>
    <message>
        <source>check settings</source>
        <translation>Einstellungen prüfen</translation>
    </message>
    <message>
        <source>no address to deliver to set</source>
        <translation>keine Empfängeradresse eingestellt</translation>
    </message>
    <message>
        <source>no address to deliver from set</source>
        <translation>keine Absenderadresse eingestellt</translation>
    </message>
    <message>
        <source>address is faulty</source>
        <translation>Adresse ist fehlerhaft</translation>
    </message>
    <message>
        <source>email host is faulty</source>
        <translation>E-Mail-Server ist fehlerhaft</translation>
    </message>
    <message>
        <source>dest. domain unreachable</source>
        <translation>Zieldomäne nicht erreichbar</translation>
    </message>
    <message>
        <source>This is a test email from Vigilon that has been sent because you&apos;ve clicked the &apos;Send Test Mail&apos; button. The purpose of this mail is to verify that Vigilon is able to send emails using your settings - if you are reading this it apparently works.</source>
        <translation>Dies ist eine Test-E-Mail von Vigilon, gesendet, weil Sie auf „Test-E-Mail senden“ geklickt haben. Mit ihr wird geprüft, ob Vigilon mit Ihren Einstellungen E-Mails senden kann – wenn Sie dies lesen, funktioniert es offenbar.</translation>
    </message>
    <message>
        <source>ERROR: no valid email recipient address</source>
        <translation>FEHLER: keine gültige Empfängeradresse</translation>
    </message>
    <message>
        <source>Multiple recipients</source>
        <translation>Mehrere Empfänger</translation>
    </message>
    <message>
        <source>Warning: never sent an email with current configuration</source>
        <translation>Warnung: mit den aktuellen Einstellungen wurde noch nie eine E-Mail gesendet</translation>
    </message>
    <message>
        <source>ERROR: no SMTP server specified</source>
        <translation>FEHLER: kein SMTP-Server angegeben</translation>
    </message>
    <message>
        <source>ERROR: no account address specified</source>
        <translation>FEHLER: keine Kontoadresse angegeben</translation>
    </message>
    <message>
        <source>ERROR: no username specified</source>
        <translation>FEHLER: kein Benutzername angegeben</translation>
    </message>
    <message>
        <source>ERROR: email username or password wrong</source>
        <translation>FEHLER: E-Mail-Benutzername oder Passwort falsch</translation>
    </message>
    <message>
        <source>ERROR: last email delivery failed (%@)</source>
        <translation>FEHLER: die letzte E-Mail-Zustellung ist fehlgeschlagen (%@)</translation>
    </message>
    <message>
        <source>O.K.: successfully sent email at: %@</source>
        <translation>O.K.: E-Mail erfolgreich gesendet am: %@</translation>
    </message>
    <message>
        <source>ERROR: server could not be reached or invalid destination</source>
        <translation>FEHLER: Server nicht erreichbar oder ungültiges Ziel</translation>
    </message>
    <message>
        <source>ERROR: destination address invalid?</source>
        <translation>FEHLER: Zieladresse ungültig?</translation>
    </message>
    <message>
        <source>Warning: server could not be reached (no connection?)</source>
        <translation>Warnung: Server nicht erreichbar (keine Verbindung?)</translation>
    </message>
    <message>
        <source>Warning: unknown problem</source>
        <translation>Warnung: unbekanntes Problem</translation>
    </message>
    <message>
        <source>Warning: could not verify account (no internet connection?)</source>
        <translation>Warnung: Konto konnte nicht überprüft werden (keine Internetverbindung?)</translation>
    </message>
    <message>
        <source>Since the last daily status email sent %i days ago Vigilon performed:
</source>
        <translation>Seit der letzten täglichen Status-E-Mail vor %i Tagen hat Vigilon ausgeführt:
</translation>
    </message>
    <message>
        <source>This is the first daily status email. Since its first run Vigilon performed:
</source>
        <translation>Dies ist die erste tägliche Status-E-Mail. Seit seinem ersten Start hat Vigilon ausgeführt:
</translation>
    </message>
    <message>
        <source>  %li S.M.A.R.T. status checks
  %li S.M.A.R.T. self-tests
  %li S.M.A.R.T. attribute checks
  %li I/O-Error checks
  %li R.A.I.D. status checks
  %li Disk-Space checks
</source>
        <translation>  %li S.M.A.R.T.-Statusprüfungen
  %li S.M.A.R.T.-Selbsttests
  %li S.M.A.R.T.-Attributprüfungen
  %li E/A-Fehler-Prüfungen
  %li R.A.I.D.-Statusprüfungen
  %li Speicherplatz-Prüfungen
</translation>
    </message>
    <message>
        <source>
Status: ERROR!
Some of Vigilon&apos;s checks have determined problems since the last daily status email. Please note that problem reports likely occur multiple times since the checks are performed every few minutes. Full problem list:

</source>
        <translation>
Status: FEHLER!
Einige Prüfungen von Vigilon haben seit der letzten täglichen Status-E-Mail Probleme festgestellt. Bitte beachten Sie, dass Probleme wahrscheinlich mehrfach gemeldet werden, da die Prüfungen alle paar Minuten laufen. Vollständige Liste der Probleme:

</translation>
    </message>
    <message>
        <source>[%@] Name of check: %@
 Name of disk: %@
Optional status details: %@
Optional full message: %@

</source>
        <translation>[%@] Name der Prüfung: %@
 Name des Laufwerks: %@
Statusdetails (optional): %@
Vollständige Meldung (optional): %@

</translation>
    </message>
    <message>
        <source>
Status: OK - Vigilon could not find any problems with all %li checks since the last daily status email.</source>
        <translation>
Status: OK – Vigilon hat bei allen %li Prüfungen seit der letzten täglichen Status-E-Mail keine Probleme gefunden.</translation>
    </message>
    <message>
        <source>

Calculated S.M.A.R.T. attribute information:

%@
</source>
        <translation>

Berechnete S.M.A.R.T.-Attributwerte:

%@
</translation>
    </message>
    <message>
        <source>%@

 You can contact our support with detailed information so that we can fix this problem.

Information: %@</source>
        <translation>%@

 Sie können sich mit ausführlichen Angaben an unseren Support wenden, damit wir das Problem beheben können.

Angaben: %@</translation>
    </message>
    <message>
        <source>Fatal Error</source>
        <translation>Schwerer Fehler</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Send to support</source>
        <translation>An den Support senden</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message>
        <source>&lt;Insert Support Request Here&gt;</source>
        <translation>&lt;Supportanfrage hier einfügen&gt;</translation>
    </message>
    <message>
        <source>I would like to test beta versions of %@.</source>
        <translation>Ich möchte Beta-Versionen von %@ testen.</translation>
    </message>
    <message>
        <source>This application can not be launched because its &apos;Application Support&apos; folder is not a folder but a file. Please remove the file &apos;%@&apos; and re-launch this app.</source>
        <translation>Diese Anwendung kann nicht gestartet werden, weil ihr Ordner „Application Support“ kein Ordner, sondern eine Datei ist. Bitte entfernen Sie die Datei „%@“ und starten Sie die Anwendung erneut.</translation>
    </message>
    <message>
        <source>This application can not be launched because the &apos;Application Support&apos; can not be created at the path &apos;%@&apos;.
Error: %@</source>
        <translation>Diese Anwendung kann nicht gestartet werden, weil der Ordner „Application Support“ unter „%@“ nicht angelegt werden kann.
Fehler: %@</translation>
    </message>
    <message>
        <source>A basic system capability (posix_spawn) failed - rebooting may fix this problem.</source>
        <translation>Eine grundlegende Systemfunktion (posix_spawn) ist fehlgeschlagen – ein Neustart des Rechners kann das Problem beheben.</translation>
    </message>
    <message>
        <source>Vigilon Help</source>
        <translation>Vigilon-Hilfe</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>The document &quot;%@&quot; is missing from this installation of Vigilon (looked in %@). Reinstalling Vigilon should bring it back.</source>
        <translation>Das Dokument „%@“ fehlt in dieser Vigilon-Installation (gesucht in %@). Eine Neuinstallation von Vigilon sollte es wiederherstellen.</translation>
    </message>
    <message>
        <source>This page is on the web; it opens in your browser:</source>
        <translation>Diese Seite liegt im Web; sie öffnet sich in Ihrem Browser:</translation>
    </message>
    <message>
        <source>No system tray</source>
        <translation>Kein Systembereich</translation>
    </message>
    <message>
        <source>This desktop shows no system tray (notification area), so Vigilon&apos;s status icon cannot appear there. Vigilon keeps a window in the taskbar instead. On GNOME, the AppIndicator extension adds a tray.</source>
        <translation>Diese Arbeitsumgebung zeigt keinen Systembereich (Benachrichtigungsfeld), daher kann das Statussymbol von Vigilon dort nicht erscheinen. Vigilon behält stattdessen ein Fenster in der Taskleiste. Unter GNOME fügt die Erweiterung „AppIndicator“ einen solchen Bereich hinzu.</translation>
    </message>
    <message>
        <source>Do not show this message again</source>
        <translation>Diese Meldung nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Your preferences file seems to be damaged and Vigilon can not continue. Please manually remove the file %@ and reboot before trying again.</source>
        <translation>Ihre Einstellungsdatei scheint beschädigt zu sein, und Vigilon kann nicht fortfahren. Bitte entfernen Sie die Datei %@ von Hand und starten Sie den Rechner neu, bevor Sie es erneut versuchen.</translation>
    </message>
    <message>
        <source>%@ could not restart itself. Please do so yourself.</source>
        <translation>%@ konnte sich nicht selbst neu starten. Bitte starten Sie es selbst neu.</translation>
    </message>
    <message>
        <source>To have Vigilon running all the time without taking space in the taskbar, consider changing the settings to show Vigilon only in the system tray. </source>
        <translation>Damit Vigilon ständig läuft, ohne Platz in der Taskleiste zu belegen, können Sie es in den Einstellungen nur im Systembereich anzeigen lassen. </translation>
    </message>
    <message>
        <source>Vigilon can only protect your computer by performing checks and predicting problems as long as it is running. %@Are you sure you want to quit Vigilon?</source>
        <translation>Vigilon kann Ihren Rechner nur schützen, solange es läuft und Prüfungen ausführt, um Probleme vorherzusagen. %@Möchten Sie Vigilon wirklich beenden?</translation>
    </message>
    <message>
        <source>Quit Vigilon?</source>
        <translation>Vigilon beenden?</translation>
    </message>
    <message>
        <source>Quit Vigilon</source>
        <translation>Vigilon beenden</translation>
    </message>
    <message>
        <source>Continue running</source>
        <translation>Weiterlaufen lassen</translation>
    </message>
    <message>
        <source>%@ has been removed or moved while it was running. Please start it again from its new place.</source>
        <translation>%@ wurde während des Betriebs entfernt oder verschoben. Bitte starten Sie es an seinem neuen Ort erneut.</translation>
    </message>
    <message>
        <source>%@ has been updated while it was running and needs to restart.</source>
        <translation>%@ wurde während des Betriebs aktualisiert und muss neu gestartet werden.</translation>
    </message>
    <message>
        <source>Restart %@</source>
        <translation>%@ neu starten</translation>
    </message>
    <message>
        <source>Welcome to Vigilon</source>
        <translation>Willkommen bei Vigilon</translation>
    </message>
    <message>
        <source>Vigilon watches the health of this computer&apos;s disks.</source>
        <translation>Vigilon überwacht den Zustand der Laufwerke dieses Rechners.</translation>
    </message>
    <message>
        <source>It reads the drives&apos; own S.M.A.R.T. health status and attributes, runs their self-tests, looks for I/O errors in the kernel&apos;s log, checks software RAID sets and the free space of your volumes.</source>
        <translation>Es liest den S.M.A.R.T.-Zustand und die Attribute der Laufwerke, führt ihre Selbsttests aus, sucht im Kernel-Protokoll nach E/A-Fehlern und prüft Software-RAID-Verbünde und den freien Platz Ihrer Datenträger.</translation>
    </message>
    <message>
        <source>When something is wrong, its icon turns yellow or red and it tells you the way you choose: a panel, a desktop notification, an e-mail or an application it starts.</source>
        <translation>Wenn etwas nicht stimmt, wird sein Symbol gelb oder rot, und es meldet sich so, wie Sie es wünschen: mit einem Hinweisfenster, einer Desktop-Benachrichtigung, einer E-Mail oder einer Anwendung, die es startet.</translation>
    </message>
    <message>
        <source>How Vigilon runs</source>
        <translation>Wie Vigilon läuft</translation>
    </message>
    <message>
        <source>Vigilon can only warn you while it is running.</source>
        <translation>Vigilon kann Sie nur warnen, solange es läuft.</translation>
    </message>
    <message>
        <source>&amp;Start Vigilon automatically when I log in</source>
        <translation>Vigilon beim Anmelden automatisch &amp;starten</translation>
    </message>
    <message>
        <source>Start Vigilon automatically when I log in</source>
        <translation>Vigilon beim Anmelden automatisch starten</translation>
    </message>
    <message>
        <source>Show Vigilon only in the system &amp;tray, not in the taskbar</source>
        <translation>Vigilon nur im System&amp;bereich anzeigen, nicht in der Taskleiste</translation>
    </message>
    <message>
        <source>Show Vigilon only in the system tray, not in the taskbar</source>
        <translation>Vigilon nur im Systembereich anzeigen, nicht in der Taskleiste</translation>
    </message>
    <message>
        <source>Start Monitoring</source>
        <translation>Überwachung starten</translation>
    </message>
    <message>
        <source>Vigilon status menu</source>
        <translation>Vigilon-Statusmenü</translation>
    </message>
    <message>
        <source>Open Vigilon…</source>
        <translation>Vigilon öffnen …</translation>
    </message>
    <message>
        <source>About Vigilon</source>
        <translation>Über Vigilon</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Aktualisierungen suchen …</translation>
    </message>
    <message>
        <source>Dot</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Hard disk</source>
        <translation>Festplatte</translation>
    </message>
    <message>
        <source>Platter</source>
        <translation>Magnetscheibe</translation>
    </message>
    <message>
        <source>Shield</source>
        <translation>Schild</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>Herzschlag</translation>
    </message>
    <message>
        <source>SSD chip</source>
        <translation>SSD-Chip</translation>
    </message>
    <message>
        <source>Platter stack</source>
        <translation>Scheibenstapel</translation>
    </message>
    <message>
        <source>Rounded square</source>
        <translation>Abgerundetes Quadrat</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Umriss</translation>
    </message>
    <message>
        <source>Ring gauge</source>
        <translation>Ringanzeige</translation>
    </message>
    <message>
        <source>Traffic light</source>
        <translation>Ampel</translation>
    </message>
    <message>
        <source>Badge</source>
        <translation>Plakette</translation>
    </message>
    <message>
        <source>V mark</source>
        <translation>V-Zeichen</translation>
    </message>
    <message>
        <source>Drive LED</source>
        <translation>Laufwerks-LED</translation>
    </message>
    <message>
        <source>Level bar</source>
        <translation>Pegelbalken</translation>
    </message>
    <message>
        <source>Classic drive</source>
        <translation>Klassisches Laufwerk</translation>
    </message>
    <message>
        <source>Flat</source>
        <translation>Flach</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Minimal</source>
        <translation>Minimal</translation>
    </message>
    <message>
        <source>Warning thresholds of %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have entered an &apos;End-day&apos; that is beyond the cutoff date for erasing old data from the database (%li days). Consult the FAQ for changing how long data is preserved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vigilon&apos;s log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>… (the earlier lines are in the log file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Vigilon icon is yellow. This does not indicate a disk problem, but a configuration problem. You can always see the status of your settings at the bottom of the &apos;Status&apos; tab - red icons there indicate problems.

%@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a valid e-mail address: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password could not be stored: the desktop&apos;s secret store is locked or not running. %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The test e-mail could not be sent: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the kernel log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No log viewer is installed and the system log file cannot be opened. The kernel&apos;s messages, I/O errors among them, can be read in a terminal with:

    journalctl -k

Members of the groups &quot;adm&quot; or &quot;systemd-journal&quot; can read them without administrator rights.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ status image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings of the %@ check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ check enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ check interval in minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How often to repeat: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@: colour the status icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help on the %@ check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Taskbar icon preview: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tray icon preview: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%@&quot; cannot be started. The application to launch stays as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a whole number from %lld to %lld.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a number from %@ to %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This text is too long: at most %i characters are kept (it has %lld).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification not in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification configuration O.K.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification misconfigured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Option turned on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Option turned off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore the default: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output of the drive tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Working</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The internal disks. Show a disk&apos;s S.M.A.R.T. attributes, run a self-test by hand, or set warning thresholds for its attributes. Double-click a name to see the device paths.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Self-test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thresholds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External and USB disks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help on external and USB disks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please wait…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Which kind of S.M.A.R.T. self-test do you want to perform?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short self-test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Long self-test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sorry this option cannot currently be performed because an automated selftest is currently running, please wait a few minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S.M.A.R.T. attribute checking must be enabled in order to define warning thresholds for attributes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No S.M.A.R.T. attributes have been collected for this disk yet. If this disk supports S.M.A.R.T. either manually check the S.M.A.R.T. attributes or wait for the automated check to be performed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disks the S.M.A.R.T. check leaves out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disks whose I/O errors are not reported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volumes the disk-space check leaves out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark what is left out. Names that are not attached now stay listed while they are marked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vigilon warns when a recorded attribute value leaves its range.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attribute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lowest value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highest value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the selected threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This disk does not support S.M.A.R.T.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History plot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recorded values of</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk space (percent free)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>R.A.I.D. sets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I/O errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S.M.A.R.T. status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S.M.A.R.T. self-tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S.M.A.R.T. attributes (normalised)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S.M.A.R.T. attributes (raw)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days before today the plot ends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>days ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing recorded for this value in the chosen days.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reload Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read the log file again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the log file in a text editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter at least one e-mail address, one per line.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How e-mail is sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMTP server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTPS mail relay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local mail transfer program (sendmail)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send with:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recipients, one address per line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recipients:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A server name holds only letters, digits, dots and hyphens.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sender address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a valid e-mail address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use an encrypted connection (TLS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encrypted connection:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server needs a user name and password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail relay address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The relay is reached over HTTPS: enter an address that begins with https://.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail transfer program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the program&apos;s full path, such as /usr/sbin/sendmail.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test the e-mail settings regularly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test the settings every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days between tests of the e-mail settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send Test Mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a test e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending the test e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outcome of the test e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help on e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the e-mail settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the server and the user name first: the password is stored for that account.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock it and leave this field again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending the test e-mail…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The test e-mail was sent. Check that it arrived.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You&apos;ve configured e-mail sending. Do you want to enable failure notification by e-mail for all checks?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable e-mail notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vigilon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Panes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Launch application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vigilon icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watches the health of your disks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support Request…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write a support request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web Site</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the product&apos;s web page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Documentation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read Me</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Credits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check enabled:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check the boot disk every:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check every:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check the other disks every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheduled short self-tests</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run a self-test every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record the attribute values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record the attributes every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Also check while on battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave out the excluded disks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore the errors of excluded disks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the system log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warn only for degraded sets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimum free space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit of the minimum free space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>percent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gigabytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warn below:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volumes checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the system volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>every local volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>every local volume except those left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show a panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show a desktop notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send an e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Launch an application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;On a problem&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Repeat&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>at every check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>at most once an hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>at most every 2 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>at most every 6 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>only when the check turns to error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour the status icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification Texts…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit the notification texts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volumes Left Out…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disks Left Out…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the volumes the disk-space check leaves out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the disks this check leaves out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where Vigilon shows its icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Taskbar (window) only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System tray only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Taskbar and system tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the icon in:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tray icon set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Taskbar icon set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Taskbar icon:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tray icon:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Vigilon at login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vigilon can only warn you while it runs. Let it start when you log in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vigilon could not add itself to the programs started at login. The log file tells why.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vigilon could not remove itself from the programs started at login. The log file tells why.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application to launch:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application to launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the application to launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the application to launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure E-mail…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Daily status report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a daily status report by e-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a status report by e-mail every day at</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hour of the daily status report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thin out the history after</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thin out entries older than:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the history after</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete entries older than:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This application no longer exists. Choose another one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file cannot be started. Choose a program or a desktop entry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the application to launch on a problem</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applications (*.desktop);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notification Texts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Placeholders: %D the disk, %C the check, %S the status, %F the full message. In the host facts: %N the computer&apos;s model, %H the host name, %4 and %6 the IP addresses, %M the network card&apos;s address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S.M.A.R.T. message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I/O-error message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>R.A.I.D. message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disk-space message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject of warnings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host facts in e-mails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subject of the daily report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the notification texts</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
