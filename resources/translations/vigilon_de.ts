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
        <source>Vigilon has detected that the free space on the disk %D has fallen below the specified threshold (%S percent free).</source>
        <translation>Vigilon hat festgestellt, dass der freie Speicherplatz auf dem Laufwerk %D unter den eingestellten Schwellwert gefallen ist (%S Prozent frei).</translation>
    </message>
    <message>
        <source>Vigilon Disk Problem Notification (%C check)</source>
        <translation>Vigilon meldet ein Laufwerksproblem (%C-Prüfung)</translation>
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
        <translation>Warnschwellwerte für %@</translation>
    </message>
    <message>
        <source>You have entered an &apos;End-day&apos; that is beyond the cutoff date for erasing old data from the database (%li days). Consult the FAQ for changing how long data is preserved.</source>
        <translation>Sie haben ein Ende („bis vor … Tagen“) eingegeben, das weiter zurückliegt als die Frist, nach der alte Daten aus der Datenbank gelöscht werden (%li Tage). Wie Sie ändern, wie lange Daten aufbewahrt werden, steht in der FAQ.</translation>
    </message>
    <message>
        <source>Vigilon&apos;s log</source>
        <translation>Vigilon-Protokoll</translation>
    </message>
    <message>
        <source>… (the earlier lines are in the log file)</source>
        <translation>… (die früheren Zeilen stehen in der Protokolldatei)</translation>
    </message>
    <message>
        <source>Your Vigilon icon is yellow. This does not indicate a disk problem, but a configuration problem. You can always see the status of your settings at the bottom of the &apos;Status&apos; tab - red icons there indicate problems.

%@</source>
        <translation>Ihr Vigilon-Symbol ist gelb. Das weist nicht auf ein Laufwerksproblem hin, sondern auf ein Konfigurationsproblem. Den Zustand Ihrer Einstellungen sehen Sie jederzeit unten im Bereich „Status“ – rote Symbole zeigen dort Probleme an.

%@</translation>
    </message>
    <message>
        <source>Not a valid e-mail address: %@</source>
        <translation>Keine gültige E-Mail-Adresse: %@</translation>
    </message>
    <message>
        <source>The password could not be stored: the desktop&apos;s secret store is locked or not running. %@</source>
        <translation>Das Passwort konnte nicht gespeichert werden: Der Schlüsselbund der Arbeitsumgebung ist gesperrt oder läuft nicht. %@</translation>
    </message>
    <message>
        <source>The test e-mail could not be sent: %@</source>
        <translation>Die Test-E-Mail konnte nicht gesendet werden: %@</translation>
    </message>
    <message>
        <source>Reading the kernel log</source>
        <translation>Kernel-Protokoll lesen</translation>
    </message>
    <message>
        <source>No log viewer is installed and the system log file cannot be opened. The kernel&apos;s messages, I/O errors among them, can be read in a terminal with:

    journalctl -k

Members of the groups &quot;adm&quot; or &quot;systemd-journal&quot; can read them without administrator rights.</source>
        <translation>Es ist kein Protokollbetrachter installiert, und die Systemprotokolldatei lässt sich nicht öffnen. Die Meldungen des Kernels, darunter E/A-Fehler, können Sie in einem Terminal lesen mit:

    journalctl -k

Mitglieder der Gruppen „adm“ oder „systemd-journal“ können sie ohne Administratorrechte lesen.</translation>
    </message>
    <message>
        <source>%@ status image</source>
        <translation>Statussymbol für %@</translation>
    </message>
    <message>
        <source>%@ status</source>
        <translation>Status von %@</translation>
    </message>
    <message>
        <source>%@ details</source>
        <translation>Details zu %@</translation>
    </message>
    <message>
        <source>Settings of the %@ check</source>
        <translation>Einstellungen der %@-Prüfung</translation>
    </message>
    <message>
        <source>Change: %@</source>
        <translation>Ändern: %@</translation>
    </message>
    <message>
        <source>%@ check</source>
        <translation>%@-Prüfung</translation>
    </message>
    <message>
        <source>%@ check enabled</source>
        <translation>%@-Prüfung eingeschaltet</translation>
    </message>
    <message>
        <source>%@ check interval in minutes</source>
        <translation>Intervall der %@-Prüfung in Minuten</translation>
    </message>
    <message>
        <source>%@: %@</source>
        <translation>%@: %@</translation>
    </message>
    <message>
        <source>How often to repeat: %@</source>
        <translation>Wie oft wiederholen: %@</translation>
    </message>
    <message>
        <source>%@: colour the status icon</source>
        <translation>%@: Statussymbol einfärben</translation>
    </message>
    <message>
        <source>Help on the %@ check</source>
        <translation>Hilfe zur %@-Prüfung</translation>
    </message>
    <message>
        <source>Taskbar icon preview: %@</source>
        <translation>Vorschau des Symbols in der Taskleiste: %@</translation>
    </message>
    <message>
        <source>Tray icon preview: %@</source>
        <translation>Vorschau des Symbols im Systembereich: %@</translation>
    </message>
    <message>
        <source>&quot;%@&quot; cannot be started. The application to launch stays as it was.</source>
        <translation>„%@“ kann nicht gestartet werden. Die zu startende Anwendung bleibt unverändert.</translation>
    </message>
    <message>
        <source>Enter a whole number from %lld to %lld.</source>
        <translation>Geben Sie eine ganze Zahl von %lld bis %lld ein.</translation>
    </message>
    <message>
        <source>Enter a number from %@ to %@.</source>
        <translation>Geben Sie eine Zahl von %@ bis %@ ein.</translation>
    </message>
    <message>
        <source>Notification not in use</source>
        <translation>Benachrichtigung nicht verwendet</translation>
    </message>
    <message>
        <source>Notification configuration O.K.</source>
        <translation>Benachrichtigungseinstellungen O.K.</translation>
    </message>
    <message>
        <source>Notification misconfigured</source>
        <translation>Benachrichtigung falsch eingerichtet</translation>
    </message>
    <message>
        <source>Option turned on</source>
        <translation>Option eingeschaltet</translation>
    </message>
    <message>
        <source>Option turned off</source>
        <translation>Option ausgeschaltet</translation>
    </message>
    <message>
        <source>Restore the default: %@</source>
        <translation>Standard wiederherstellen: %@</translation>
    </message>
    <message>
        <source>Disk Tools</source>
        <translation>Laufwerkswerkzeuge</translation>
    </message>
    <message>
        <source>Output of the drive tool</source>
        <translation>Ausgabe des Laufwerkswerkzeugs</translation>
    </message>
    <message>
        <source>Working</source>
        <translation>Wird ausgeführt</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Disk tools</source>
        <translation>Laufwerkswerkzeuge</translation>
    </message>
    <message>
        <source>The internal disks. Show a disk&apos;s S.M.A.R.T. attributes, run a self-test by hand, or set warning thresholds for its attributes. Double-click a name to see the device paths.</source>
        <translation>Die internen Laufwerke. Zeigen Sie die S.M.A.R.T.-Attribute eines Laufwerks an, starten Sie einen Selbsttest von Hand oder legen Sie Warnschwellwerte für seine Attribute fest. Doppelklicken Sie auf einen Namen, um die Gerätepfade zu sehen.</translation>
    </message>
    <message>
        <source>Disks</source>
        <translation>Laufwerke</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>Attribute</translation>
    </message>
    <message>
        <source>Self-test</source>
        <translation>Selbsttest</translation>
    </message>
    <message>
        <source>Thresholds</source>
        <translation>Schwellwerte</translation>
    </message>
    <message>
        <source>External and USB disks</source>
        <translation>Externe und USB-Laufwerke</translation>
    </message>
    <message>
        <source>Help on external and USB disks</source>
        <translation>Hilfe zu externen und USB-Laufwerken</translation>
    </message>
    <message>
        <source>Show…</source>
        <translation>Anzeigen …</translation>
    </message>
    <message>
        <source>Start…</source>
        <translation>Starten …</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Bearbeiten …</translation>
    </message>
    <message>
        <source>Please wait…</source>
        <translation>Bitte warten …</translation>
    </message>
    <message>
        <source>Which kind of S.M.A.R.T. self-test do you want to perform?</source>
        <translation>Welche Art von S.M.A.R.T.-Selbsttest möchten Sie ausführen?</translation>
    </message>
    <message>
        <source>Short self-test</source>
        <translation>Kurzer Selbsttest</translation>
    </message>
    <message>
        <source>Long self-test</source>
        <translation>Langer Selbsttest</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Sorry this option cannot currently be performed because an automated selftest is currently running, please wait a few minutes.</source>
        <translation>Diese Funktion ist derzeit leider nicht verfügbar, weil gerade ein automatischer Selbsttest läuft. Bitte warten Sie einige Minuten.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. attribute checking must be enabled in order to define warning thresholds for attributes.</source>
        <translation>Um Warnschwellwerte für Attribute festzulegen, muss die Prüfung der S.M.A.R.T.-Attribute eingeschaltet sein.</translation>
    </message>
    <message>
        <source>No S.M.A.R.T. attributes have been collected for this disk yet. If this disk supports S.M.A.R.T. either manually check the S.M.A.R.T. attributes or wait for the automated check to be performed.</source>
        <translation>Für dieses Laufwerk wurden noch keine S.M.A.R.T.-Attribute erfasst. Wenn das Laufwerk S.M.A.R.T. unterstützt, prüfen Sie die S.M.A.R.T.-Attribute entweder von Hand oder warten Sie, bis die automatische Prüfung ausgeführt wurde.</translation>
    </message>
    <message>
        <source>Disks the S.M.A.R.T. check leaves out</source>
        <translation>Von der S.M.A.R.T.-Prüfung ausgelassene Laufwerke</translation>
    </message>
    <message>
        <source>Disks whose I/O errors are not reported</source>
        <translation>Laufwerke, deren E/A-Fehler nicht gemeldet werden</translation>
    </message>
    <message>
        <source>Volumes the disk-space check leaves out</source>
        <translation>Von der Speicherplatz-Prüfung ausgelassene Datenträger</translation>
    </message>
    <message>
        <source>Mark what is left out. Names that are not attached now stay listed while they are marked.</source>
        <translation>Markieren Sie, was ausgelassen werden soll. Namen, die gerade nicht angeschlossen sind, bleiben aufgeführt, solange sie markiert sind.</translation>
    </message>
    <message>
        <source>Vigilon warns when a recorded attribute value leaves its range.</source>
        <translation>Vigilon warnt, wenn ein aufgezeichneter Attributwert seinen Bereich verlässt.</translation>
    </message>
    <message>
        <source>Attribute</source>
        <translation>Attribut</translation>
    </message>
    <message>
        <source>Lowest value</source>
        <translation>Kleinster Wert</translation>
    </message>
    <message>
        <source>Highest value</source>
        <translation>Größter Wert</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add a threshold</source>
        <translation>Schwellwert hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the selected threshold</source>
        <translation>Ausgewählten Schwellwert entfernen</translation>
    </message>
    <message>
        <source>This disk does not support S.M.A.R.T.</source>
        <translation>Dieses Laufwerk unterstützt S.M.A.R.T. nicht.</translation>
    </message>
    <message>
        <source>History plot</source>
        <translation>Verlaufsdiagramm</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Recorded values of</source>
        <translation>Aufgezeichnete Werte von</translation>
    </message>
    <message>
        <source>Disk space (percent free)</source>
        <translation>Speicherplatz (Prozent frei)</translation>
    </message>
    <message>
        <source>R.A.I.D. sets</source>
        <translation>R.A.I.D.-Verbünde</translation>
    </message>
    <message>
        <source>I/O errors</source>
        <translation>E/A-Fehler</translation>
    </message>
    <message>
        <source>S.M.A.R.T. status</source>
        <translation>S.M.A.R.T.-Status</translation>
    </message>
    <message>
        <source>S.M.A.R.T. self-tests</source>
        <translation>S.M.A.R.T.-Selbsttests</translation>
    </message>
    <message>
        <source>S.M.A.R.T. attributes (normalised)</source>
        <translation>S.M.A.R.T.-Attribute (normalisiert)</translation>
    </message>
    <message>
        <source>S.M.A.R.T. attributes (raw)</source>
        <translation>S.M.A.R.T.-Attribute (Rohwerte)</translation>
    </message>
    <message>
        <source>Value shown</source>
        <translation>Angezeigter Wert</translation>
    </message>
    <message>
        <source>Days shown</source>
        <translation>Angezeigte Tage</translation>
    </message>
    <message>
        <source>Days before today the plot ends</source>
        <translation>Ende des Diagramms in Tagen vor heute</translation>
    </message>
    <message>
        <source>Days:</source>
        <translation>Tage:</translation>
    </message>
    <message>
        <source>ending</source>
        <translation>bis vor</translation>
    </message>
    <message>
        <source>days ago</source>
        <translation>Tagen</translation>
    </message>
    <message>
        <source>Nothing recorded for this value in the chosen days.</source>
        <translation>Für diesen Wert wurde in den gewählten Tagen nichts aufgezeichnet.</translation>
    </message>
    <message>
        <source>Reload Log</source>
        <translation>Protokoll neu laden</translation>
    </message>
    <message>
        <source>Read the log file again</source>
        <translation>Protokolldatei erneut einlesen</translation>
    </message>
    <message>
        <source>Open Log</source>
        <translation>Protokoll öffnen</translation>
    </message>
    <message>
        <source>Open the log file in a text editor</source>
        <translation>Protokolldatei in einem Texteditor öffnen</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Enter at least one e-mail address, one per line.</source>
        <translation>Geben Sie mindestens eine E-Mail-Adresse ein, eine pro Zeile.</translation>
    </message>
    <message>
        <source>E-mail Settings</source>
        <translation>E-Mail-Einstellungen</translation>
    </message>
    <message>
        <source>How e-mail is sent</source>
        <translation>Versandart für E-Mails</translation>
    </message>
    <message>
        <source>SMTP server</source>
        <translation>SMTP-Server</translation>
    </message>
    <message>
        <source>HTTPS mail relay</source>
        <translation>HTTPS-Mail-Relay</translation>
    </message>
    <message>
        <source>Local mail transfer program (sendmail)</source>
        <translation>Lokales Mail-Transferprogramm (sendmail)</translation>
    </message>
    <message>
        <source>Send with:</source>
        <translation>Senden über:</translation>
    </message>
    <message>
        <source>Recipients, one address per line</source>
        <translation>Empfänger, eine Adresse pro Zeile</translation>
    </message>
    <message>
        <source>Recipients:</source>
        <translation>Empfänger:</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>A server name holds only letters, digits, dots and hyphens.</source>
        <translation>Ein Servername enthält nur Buchstaben, Ziffern, Punkte und Bindestriche.</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Sender address</source>
        <translation>Absenderadresse</translation>
    </message>
    <message>
        <source>Not a valid e-mail address.</source>
        <translation>Keine gültige E-Mail-Adresse.</translation>
    </message>
    <message>
        <source>Use an encrypted connection (TLS)</source>
        <translation>Verschlüsselte Verbindung verwenden (TLS)</translation>
    </message>
    <message>
        <source>Encrypted connection:</source>
        <translation>Verschlüsselte Verbindung:</translation>
    </message>
    <message>
        <source>The server needs a user name and password</source>
        <translation>Der Server verlangt Benutzername und Passwort</translation>
    </message>
    <message>
        <source>Log in:</source>
        <translation>Anmelden:</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Mail relay address</source>
        <translation>Adresse des Mail-Relays</translation>
    </message>
    <message>
        <source>The relay is reached over HTTPS: enter an address that begins with https://.</source>
        <translation>Das Relay wird über HTTPS erreicht: Geben Sie eine Adresse ein, die mit https:// beginnt.</translation>
    </message>
    <message>
        <source>Mail transfer program</source>
        <translation>Mail-Transferprogramm</translation>
    </message>
    <message>
        <source>Enter the program&apos;s full path, such as /usr/sbin/sendmail.</source>
        <translation>Geben Sie den vollständigen Pfad des Programms ein, zum Beispiel /usr/sbin/sendmail.</translation>
    </message>
    <message>
        <source>Test the e-mail settings regularly</source>
        <translation>E-Mail-Einstellungen regelmäßig testen</translation>
    </message>
    <message>
        <source>Test the settings every</source>
        <translation>Einstellungen testen alle</translation>
    </message>
    <message>
        <source>Days between tests of the e-mail settings</source>
        <translation>Tage zwischen den Tests der E-Mail-Einstellungen</translation>
    </message>
    <message>
        <source>days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>E-mail status</source>
        <translation>E-Mail-Status</translation>
    </message>
    <message>
        <source>Send Test Mail</source>
        <translation>Test-E-Mail senden</translation>
    </message>
    <message>
        <source>Send a test e-mail</source>
        <translation>Eine Test-E-Mail senden</translation>
    </message>
    <message>
        <source>Sending the test e-mail</source>
        <translation>Test-E-Mail wird gesendet</translation>
    </message>
    <message>
        <source>Outcome of the test e-mail</source>
        <translation>Ergebnis der Test-E-Mail</translation>
    </message>
    <message>
        <source>Help on e-mail</source>
        <translation>Hilfe zu E-Mail</translation>
    </message>
    <message>
        <source>Close the e-mail settings</source>
        <translation>E-Mail-Einstellungen schließen</translation>
    </message>
    <message>
        <source>Enter the server and the user name first: the password is stored for that account.</source>
        <translation>Geben Sie zuerst Server und Benutzernamen ein: Das Passwort wird für dieses Konto gespeichert.</translation>
    </message>
    <message>
        <source>Unlock it and leave this field again.</source>
        <translation>Entsperren Sie ihn und verlassen Sie dieses Feld erneut.</translation>
    </message>
    <message>
        <source>Sending the test e-mail…</source>
        <translation>Test-E-Mail wird gesendet …</translation>
    </message>
    <message>
        <source>The test e-mail was sent. Check that it arrived.</source>
        <translation>Die Test-E-Mail wurde gesendet. Prüfen Sie, ob sie angekommen ist.</translation>
    </message>
    <message>
        <source>You&apos;ve configured e-mail sending. Do you want to enable failure notification by e-mail for all checks?</source>
        <translation>Sie haben den E-Mail-Versand eingerichtet. Möchten Sie die Benachrichtigung bei Fehlern per E-Mail für alle Prüfungen einschalten?</translation>
    </message>
    <message>
        <source>Enable e-mail notification</source>
        <translation>E-Mail-Benachrichtigung einschalten</translation>
    </message>
    <message>
        <source>Vigilon</source>
        <translation>Vigilon</translation>
    </message>
    <message>
        <source>Panes</source>
        <translation>Bereiche</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Checks</source>
        <translation>Prüfungen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>E-mail notification</source>
        <translation>E-Mail-Benachrichtigung</translation>
    </message>
    <message>
        <source>Launch application</source>
        <translation>Anwendung starten</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Beim Anmelden starten</translation>
    </message>
    <message>
        <source>Vigilon icon</source>
        <translation>Vigilon-Symbol</translation>
    </message>
    <message>
        <source>Watches the health of your disks.</source>
        <translation>Überwacht den Zustand Ihrer Laufwerke.</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Support Request…</source>
        <translation>Supportanfrage …</translation>
    </message>
    <message>
        <source>Write a support request</source>
        <translation>Eine Supportanfrage schreiben</translation>
    </message>
    <message>
        <source>Web Site</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Open the product&apos;s web page</source>
        <translation>Die Webseite des Produkts öffnen</translation>
    </message>
    <message>
        <source>Documentation</source>
        <translation>Dokumentation</translation>
    </message>
    <message>
        <source>Read Me</source>
        <translation>Liesmich</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>Danksagungen</translation>
    </message>
    <message>
        <source>Check enabled:</source>
        <translation>Prüfung eingeschaltet:</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>Check the boot disk every:</source>
        <translation>Startlaufwerk prüfen alle:</translation>
    </message>
    <message>
        <source>Check the other disks every</source>
        <translation>Übrige Laufwerke prüfen alle</translation>
    </message>
    <message>
        <source>Scheduled short self-tests</source>
        <translation>Geplante kurze Selbsttests</translation>
    </message>
    <message>
        <source>Run a self-test every</source>
        <translation>Selbsttest ausführen alle</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>Record the attribute values</source>
        <translation>Attributwerte aufzeichnen</translation>
    </message>
    <message>
        <source>Record the attributes every</source>
        <translation>Attribute aufzeichnen alle</translation>
    </message>
    <message>
        <source>Also check while on battery</source>
        <translation>Auch im Akkubetrieb prüfen</translation>
    </message>
    <message>
        <source>Leave out the excluded disks</source>
        <translation>Ausgeschlossene Laufwerke nicht prüfen</translation>
    </message>
    <message>
        <source>Ignore the errors of excluded disks</source>
        <translation>Fehler ausgeschlossener Laufwerke ignorieren</translation>
    </message>
    <message>
        <source>Open the system log</source>
        <translation>Systemprotokoll öffnen</translation>
    </message>
    <message>
        <source>Warn only for degraded sets</source>
        <translation>Nur bei herabgestuften Verbünden warnen</translation>
    </message>
    <message>
        <source>Minimum free space</source>
        <translation>Mindestens freier Speicherplatz</translation>
    </message>
    <message>
        <source>Unit of the minimum free space</source>
        <translation>Einheit des mindestens freien Speicherplatzes</translation>
    </message>
    <message>
        <source>percent</source>
        <translation>Prozent</translation>
    </message>
    <message>
        <source>gigabytes</source>
        <translation>Gigabyte</translation>
    </message>
    <message>
        <source>Warn below:</source>
        <translation>Warnen unter:</translation>
    </message>
    <message>
        <source>Volumes checked</source>
        <translation>Geprüfte Datenträger</translation>
    </message>
    <message>
        <source>the system volume</source>
        <translation>den Systemdatenträger</translation>
    </message>
    <message>
        <source>every local volume</source>
        <translation>alle lokalen Datenträger</translation>
    </message>
    <message>
        <source>every local volume except those left out</source>
        <translation>alle lokalen Datenträger außer den ausgelassenen</translation>
    </message>
    <message>
        <source>Check:</source>
        <translation>Prüfen:</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Zeitplan</translation>
    </message>
    <message>
        <source>Show a panel</source>
        <translation>Hinweisfenster anzeigen</translation>
    </message>
    <message>
        <source>Show a desktop notification</source>
        <translation>Desktop-Benachrichtigung anzeigen</translation>
    </message>
    <message>
        <source>Send an e-mail</source>
        <translation>E-Mail senden</translation>
    </message>
    <message>
        <source>Launch an application</source>
        <translation>Anwendung starten</translation>
    </message>
    <message>
        <source>&lt;b&gt;On a problem&lt;/b&gt;</source>
        <translation>&lt;b&gt;Bei einem Problem&lt;/b&gt;</translation>
    </message>
    <message>
        <source>&lt;b&gt;Repeat&lt;/b&gt;</source>
        <translation>&lt;b&gt;Wiederholen&lt;/b&gt;</translation>
    </message>
    <message>
        <source>at every check</source>
        <translation>bei jeder Prüfung</translation>
    </message>
    <message>
        <source>at most once an hour</source>
        <translation>höchstens einmal pro Stunde</translation>
    </message>
    <message>
        <source>at most every 2 hours</source>
        <translation>höchstens alle 2 Stunden</translation>
    </message>
    <message>
        <source>at most every 6 hours</source>
        <translation>höchstens alle 6 Stunden</translation>
    </message>
    <message>
        <source>only when the check turns to error</source>
        <translation>nur wenn die Prüfung auf Fehler wechselt</translation>
    </message>
    <message>
        <source>Colour the status icon</source>
        <translation>Statussymbol einfärben</translation>
    </message>
    <message>
        <source>Notification Texts…</source>
        <translation>Benachrichtigungstexte …</translation>
    </message>
    <message>
        <source>Edit the notification texts</source>
        <translation>Benachrichtigungstexte bearbeiten</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Volumes Left Out…</source>
        <translation>Ausgelassene Datenträger …</translation>
    </message>
    <message>
        <source>Disks Left Out…</source>
        <translation>Ausgelassene Laufwerke …</translation>
    </message>
    <message>
        <source>Choose the volumes the disk-space check leaves out</source>
        <translation>Datenträger auswählen, die die Speicherplatz-Prüfung auslässt</translation>
    </message>
    <message>
        <source>Choose the disks this check leaves out</source>
        <translation>Laufwerke auswählen, die diese Prüfung auslässt</translation>
    </message>
    <message>
        <source>Icons</source>
        <translation>Symbole</translation>
    </message>
    <message>
        <source>Where Vigilon shows its icon</source>
        <translation>Wo Vigilon sein Symbol anzeigt</translation>
    </message>
    <message>
        <source>No icon</source>
        <translation>Kein Symbol</translation>
    </message>
    <message>
        <source>Taskbar (window) only</source>
        <translation>Nur Taskleiste (Fenster)</translation>
    </message>
    <message>
        <source>System tray only</source>
        <translation>Nur Systembereich</translation>
    </message>
    <message>
        <source>Taskbar and system tray</source>
        <translation>Taskleiste und Systembereich</translation>
    </message>
    <message>
        <source>Show the icon in:</source>
        <translation>Symbol anzeigen in:</translation>
    </message>
    <message>
        <source>Tray icon set</source>
        <translation>Symbolsatz für den Systembereich</translation>
    </message>
    <message>
        <source>Taskbar icon set</source>
        <translation>Symbolsatz für die Taskleiste</translation>
    </message>
    <message>
        <source>Taskbar icon:</source>
        <translation>Symbol in der Taskleiste:</translation>
    </message>
    <message>
        <source>Tray icon:</source>
        <translation>Symbol im Systembereich:</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Start Vigilon at login</source>
        <translation>Vigilon beim Anmelden starten</translation>
    </message>
    <message>
        <source>Vigilon can only warn you while it runs. Let it start when you log in.</source>
        <translation>Vigilon kann Sie nur warnen, solange es läuft. Lassen Sie es beim Anmelden starten.</translation>
    </message>
    <message>
        <source>Vigilon could not add itself to the programs started at login. The log file tells why.</source>
        <translation>Vigilon konnte sich nicht zu den beim Anmelden gestarteten Programmen hinzufügen. Den Grund finden Sie in der Protokolldatei.</translation>
    </message>
    <message>
        <source>Vigilon could not remove itself from the programs started at login. The log file tells why.</source>
        <translation>Vigilon konnte sich nicht aus den beim Anmelden gestarteten Programmen entfernen. Den Grund finden Sie in der Protokolldatei.</translation>
    </message>
    <message>
        <source>Application to launch:</source>
        <translation>Zu startende Anwendung:</translation>
    </message>
    <message>
        <source>Application to launch</source>
        <translation>Zu startende Anwendung</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen …</translation>
    </message>
    <message>
        <source>Choose the application to launch</source>
        <translation>Zu startende Anwendung auswählen</translation>
    </message>
    <message>
        <source>Remove the application to launch</source>
        <translation>Zu startende Anwendung entfernen</translation>
    </message>
    <message>
        <source>E-mail:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Configure E-mail…</source>
        <translation>E-Mail einrichten …</translation>
    </message>
    <message>
        <source>Configure e-mail</source>
        <translation>E-Mail einrichten</translation>
    </message>
    <message>
        <source>Daily status report</source>
        <translation>Täglicher Statusbericht</translation>
    </message>
    <message>
        <source>Send a daily status report by e-mail</source>
        <translation>Täglich einen Statusbericht per E-Mail senden</translation>
    </message>
    <message>
        <source>Send a status report by e-mail every day at</source>
        <translation>Jeden Tag einen Statusbericht per E-Mail senden um</translation>
    </message>
    <message>
        <source>Hour of the daily status report</source>
        <translation>Uhrzeit des täglichen Statusberichts</translation>
    </message>
    <message>
        <source>Thin out the history after</source>
        <translation>Verlauf ausdünnen nach</translation>
    </message>
    <message>
        <source>Thin out entries older than:</source>
        <translation>Einträge ausdünnen, wenn älter als:</translation>
    </message>
    <message>
        <source>Delete the history after</source>
        <translation>Verlauf löschen nach</translation>
    </message>
    <message>
        <source>Delete entries older than:</source>
        <translation>Einträge löschen, wenn älter als:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>This application no longer exists. Choose another one.</source>
        <translation>Diese Anwendung existiert nicht mehr. Wählen Sie eine andere aus.</translation>
    </message>
    <message>
        <source>This file cannot be started. Choose a program or a desktop entry.</source>
        <translation>Diese Datei kann nicht gestartet werden. Wählen Sie ein Programm oder einen Desktop-Eintrag aus.</translation>
    </message>
    <message>
        <source>Choose the application to launch on a problem</source>
        <translation>Anwendung auswählen, die bei einem Problem gestartet wird</translation>
    </message>
    <message>
        <source>Applications (*.desktop);;All files (*)</source>
        <translation>Anwendungen (*.desktop);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Notification Texts</source>
        <translation>Benachrichtigungstexte</translation>
    </message>
    <message>
        <source>Placeholders: %D the disk, %C the check, %S the status, %F the full message. In the host facts: %N the computer&apos;s model, %H the host name, %4 and %6 the IP addresses, %M the network card&apos;s address.</source>
        <translation>Platzhalter: %D das Laufwerk, %C die Prüfung, %S der Status, %F die vollständige Meldung. In den Rechnerangaben: %N das Rechnermodell, %H der Rechnername, %4 und %6 die IP-Adressen, %M die Adresse der Netzwerkkarte.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. message</source>
        <translation>S.M.A.R.T.-Meldung</translation>
    </message>
    <message>
        <source>I/O-error message</source>
        <translation>E/A-Fehler-Meldung</translation>
    </message>
    <message>
        <source>R.A.I.D. message</source>
        <translation>R.A.I.D.-Meldung</translation>
    </message>
    <message>
        <source>Disk-space message</source>
        <translation>Speicherplatz-Meldung</translation>
    </message>
    <message>
        <source>Subject of warnings</source>
        <translation>Betreff von Warnungen</translation>
    </message>
    <message>
        <source>Host facts in e-mails</source>
        <translation>Rechnerangaben in E-Mails</translation>
    </message>
    <message>
        <source>Subject of the daily report</source>
        <translation>Betreff des täglichen Berichts</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Close the notification texts</source>
        <translation>Benachrichtigungstexte schließen</translation>
    </message>
    <message>
        <source>never</source>
        <translation>nie</translation>
    </message>
    <message>
        <source>%@: %@ (was %@)</source>
        <translation>%@: %@ (vorher %@)</translation>
    </message>
    <message>
        <source>%@: %@ → %@</source>
        <translation>%@: %@ → %@</translation>
    </message>
    <message>
        <source>, serial %@</source>
        <translation>, Seriennummer %@</translation>
    </message>
    <message>
        <source>%@ grew since its baseline of %@: %@</source>
        <translation>%@ ist gegenüber den Ausgangswerten vom %@ gestiegen: %@</translation>
    </message>
    <message>
        <source>No S.M.A.R.T. data from %@ since %@ (%i runs)</source>
        <translation>Keine S.M.A.R.T.-Daten von %@ seit %@ (%i Durchläufe)</translation>
    </message>
    <message>
        <source>%@ was left asleep in the last %i run(s)</source>
        <translation>%@ wurde zuletzt %i-mal in Folge nicht aus dem Ruhezustand geweckt</translation>
    </message>
    <message>
        <source>The drive tool reports that some of your disks are failing!</source>
        <translation>Das Laufwerkswerkzeug meldet, dass einige Ihrer Laufwerke ausfallen!</translation>
    </message>
    <message>
        <source>S.M.A.R.T. check (%@): ERROR: %@</source>
        <translation>S.M.A.R.T.-Prüfung (%@): FEHLER: %@</translation>
    </message>
    <message>
        <source>Some disks got worse since their baseline, or no S.M.A.R.T. data came from them.</source>
        <translation>Einige Laufwerke haben sich gegenüber ihren Ausgangswerten verschlechtert, oder von ihnen kommen keine S.M.A.R.T.-Daten.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. check (%@): WARNING: %@</source>
        <translation>S.M.A.R.T.-Prüfung (%@): WARNUNG: %@</translation>
    </message>
    <message>
        <source>the drive tool did not finish in time</source>
        <translation>das Laufwerkswerkzeug wurde nicht rechtzeitig fertig</translation>
    </message>
    <message>
        <source>the drive tool ended abnormally</source>
        <translation>das Laufwerkswerkzeug wurde nicht ordnungsgemäß beendet</translation>
    </message>
    <message>
        <source>The failure-predicting values of disk %@ grew since its baseline: %@. Once you have looked at the disk, accept its current values as the new baseline (vigilon-diag baseline accept %i).</source>
        <translation>Die Frühwarnwerte des Laufwerks %@ sind gegenüber seinen Ausgangswerten gestiegen: %@. Wenn Sie sich das Laufwerk angesehen haben, übernehmen Sie seine aktuellen Werte als neue Ausgangswerte (vigilon-diag baseline accept %i).</translation>
    </message>
    <message>
        <source>The drive tool reports for disk %@: %@</source>
        <translation>Das Laufwerkswerkzeug meldet für das Laufwerk %@: %@</translation>
    </message>
    <message>
        <source>No S.M.A.R.T. data from disk %@ since %@ (%i scheduled runs in a row).</source>
        <translation>Keine S.M.A.R.T.-Daten vom Laufwerk %@ seit %@ (%i geplante Durchläufe in Folge).</translation>
    </message>
    <message>
        <source>Disk %@ has not been seen since %@ (%i scheduled runs in a row).</source>
        <translation>Das Laufwerk %@ wurde seit %@ nicht mehr gefunden (%i geplante Durchläufe in Folge).</translation>
    </message>
    <message>
        <source>%@: the drive tool reports %@</source>
        <translation>%@: Das Laufwerkswerkzeug meldet %@</translation>
    </message>
    <message>
        <source>%@: failure-predicting values grew since the baseline</source>
        <translation>%@: Frühwarnwerte gegenüber den Ausgangswerten gestiegen</translation>
    </message>
    <message>
        <source>%@: no S.M.A.R.T. data since %@</source>
        <translation>%@: keine S.M.A.R.T.-Daten seit %@</translation>
    </message>
    <message>
        <source>%@: unknown, %@</source>
        <translation>%@: unbekannt, %@</translation>
    </message>
    <message>
        <source>%@: asleep, not woken</source>
        <translation>%@: im Ruhezustand, nicht geweckt</translation>
    </message>
    <message>
        <source>%i failing by the drive tool</source>
        <translation>%i laut Laufwerkswerkzeug ausfallend</translation>
    </message>
    <message>
        <source>%i grown</source>
        <translation>%i mit gestiegenen Werten</translation>
    </message>
    <message>
        <source>%i without data</source>
        <translation>%i ohne Daten</translation>
    </message>
    <message>
        <source>%i asleep</source>
        <translation>%i im Ruhezustand</translation>
    </message>
    <message>
        <source>the drive tool&apos;s command line did not parse</source>
        <translation>die Befehlszeile des Laufwerkswerkzeugs konnte nicht ausgewertet werden</translation>
    </message>
    <message>
        <source>the device could not be opened, did not identify itself, or is in a low-power mode</source>
        <translation>das Gerät konnte nicht geöffnet werden, hat sich nicht identifiziert oder ist in einem Energiesparmodus</translation>
    </message>
    <message>
        <source>a S.M.A.R.T. command to the disk failed, or its data had a checksum error</source>
        <translation>ein S.M.A.R.T.-Befehl an das Laufwerk ist fehlgeschlagen, oder seine Daten hatten einen Prüfsummenfehler</translation>
    </message>
    <message>
        <source>the S.M.A.R.T. status says the disk is failing</source>
        <translation>laut S.M.A.R.T.-Status fällt das Laufwerk aus</translation>
    </message>
    <message>
        <source>pre-fail attributes are at or below their thresholds</source>
        <translation>Pre-Fail-Attribute liegen auf oder unter ihren Schwellwerten</translation>
    </message>
    <message>
        <source>attributes were at or below their thresholds in the past</source>
        <translation>Attribute lagen in der Vergangenheit auf oder unter ihren Schwellwerten</translation>
    </message>
    <message>
        <source>the disk&apos;s error log has records of errors</source>
        <translation>das Fehlerprotokoll des Laufwerks enthält Fehlereinträge</translation>
    </message>
    <message>
        <source>the disk&apos;s self-test log has records of errors</source>
        <translation>das Selbsttestprotokoll des Laufwerks enthält Fehlereinträge</translation>
    </message>
    <message>
        <source>no bit set</source>
        <translation>kein Bit gesetzt</translation>
    </message>
    <message>
        <source>bit %i: %@</source>
        <translation>Bit %i: %@</translation>
    </message>
    <message>
        <source>reallocated sectors (ATA 5)</source>
        <translation>neu zugewiesene Sektoren (ATA 5)</translation>
    </message>
    <message>
        <source>reported uncorrectable errors (ATA 187)</source>
        <translation>gemeldete nicht korrigierbare Fehler (ATA 187)</translation>
    </message>
    <message>
        <source>command timeouts (ATA 188)</source>
        <translation>Zeitüberschreitungen von Befehlen (ATA 188)</translation>
    </message>
    <message>
        <source>pending sectors (ATA 197)</source>
        <translation>schwebende Sektoren (ATA 197)</translation>
    </message>
    <message>
        <source>offline uncorrectable sectors (ATA 198)</source>
        <translation>offline nicht korrigierbare Sektoren (ATA 198)</translation>
    </message>
    <message>
        <source>media and data integrity errors (NVMe)</source>
        <translation>Medien- und Datenintegritätsfehler (NVMe)</translation>
    </message>
    <message>
        <source>critical warning (NVMe)</source>
        <translation>kritische Warnung (NVMe)</translation>
    </message>
    <message>
        <source>available spare below its threshold (NVMe)</source>
        <translation>verfügbare Reserve unter ihrem Schwellwert (NVMe)</translation>
    </message>
    <message>
        <source>percentage used (NVMe)</source>
        <translation>Abnutzungsgrad (NVMe)</translation>
    </message>
    <message>
        <source>drive tool findings</source>
        <translation>Befunde des Laufwerkswerkzeugs</translation>
    </message>
    <message>
        <source>below</source>
        <translation>darunter</translation>
    </message>
    <message>
        <source>above</source>
        <translation>darüber</translation>
    </message>
    <message>
        <source>100 % or more</source>
        <translation>100 % oder mehr</translation>
    </message>
    <message>
        <source>80 % or more</source>
        <translation>80 % oder mehr</translation>
    </message>
    <message>
        <source>below 80 %</source>
        <translation>unter 80 %</translation>
    </message>
    <message>
        <source>

Disk watch (failure-predicting values against each disk&apos;s baseline):
  %@
</source>
        <translation>

Laufwerksüberwachung (Frühwarnwerte im Vergleich zu den Ausgangswerten jedes Laufwerks):
  %@
</translation>
    </message>
    <message>
        <source>Values grew</source>
        <translation>Werte gestiegen</translation>
    </message>
    <message>
        <source>Accept as they are</source>
        <translation>So übernehmen</translation>
    </message>
    <message>
        <source>The current values of %@ are its baseline now: Vigilon warns again only when they grow past them.</source>
        <translation>Die aktuellen Werte von %@ sind jetzt seine Ausgangswerte: Vigilon warnt erst wieder, wenn sie darüber hinaus steigen.</translation>
    </message>
    <message>
        <source>Vigilon has not read %@ yet; its values can be accepted after the next S.M.A.R.T. check.</source>
        <translation>Vigilon hat %@ noch nicht gelesen; seine Werte können nach der nächsten S.M.A.R.T.-Prüfung übernommen werden.</translation>
    </message>
    <message>
        <source>Accept Current Values</source>
        <translation>Aktuelle Werte übernehmen</translation>
    </message>
    <message>
        <source>Not read yet</source>
        <translation>Noch nicht gelesen</translation>
    </message>
    <message>
        <source>The drive tool has not read this disk since Vigilon started.</source>
        <translation>Das Laufwerkswerkzeug hat dieses Laufwerk seit dem Start von Vigilon nicht gelesen.</translation>
    </message>
    <message>
        <source>Asleep</source>
        <translation>Im Ruhezustand</translation>
    </message>
    <message>
        <source>The disk was asleep at the last reading and was not woken.</source>
        <translation>Das Laufwerk war beim letzten Lesen im Ruhezustand und wurde nicht geweckt.</translation>
    </message>
    <message>
        <source>No answer</source>
        <translation>Keine Antwort</translation>
    </message>
    <message>
        <source>The drive tool did not finish.</source>
        <translation>Das Laufwerkswerkzeug ist nicht zu Ende gekommen.</translation>
    </message>
    <message>
        <source>No problems</source>
        <translation>Keine Probleme</translation>
    </message>
    <message>
        <source>The drive tool ended with exit status 0: no bit set.</source>
        <translation>Das Laufwerkswerkzeug endete mit dem Exit-Status 0: kein Bit gesetzt.</translation>
    </message>
    <message>
        <source>Unreadable</source>
        <translation>Nicht lesbar</translation>
    </message>
    <message>
        <source>Failing</source>
        <translation>Fällt aus</translation>
    </message>
    <message>
        <source>Logged errors</source>
        <translation>Protokollierte Fehler</translation>
    </message>
    <message>
        <source>The drive tool ended with exit status %i: %@.</source>
        <translation>Das Laufwerkswerkzeug endete mit dem Exit-Status %i: %@.</translation>
    </message>
    <message>
        <source>Drive tool</source>
        <translation>Laufwerkswerkzeug</translation>
    </message>
    <message>
        <source>The drive tool (smartctl) could not be started. Is smartmontools installed? Vigilon&apos;s log says more.</source>
        <translation>Das Laufwerkswerkzeug (smartctl) konnte nicht gestartet werden. Ist smartmontools installiert? Mehr steht in Vigilons Protokoll.</translation>
    </message>
    <message>
        <source>Vigilon has a warning about the disk %D from the %C check (status: &apos;%S&apos;):%F
Vigilon&apos;s FAQ tells what to do in the section &apos;What to do when Vigilon informs me about a S.M.A.R.T. error&apos;.</source>
        <translation>Vigilon hat eine Warnung aus der %C-Prüfung zum Laufwerk %D (Status: „%S“):%F
Was zu tun ist, steht in der Vigilon-FAQ im Abschnitt „Was tun, wenn Vigilon einen S.M.A.R.T.-Fehler meldet“.</translation>
    </message>
    <message>
        <source>the drive reports itself as failing</source>
        <translation>das Laufwerk meldet selbst, dass es ausfällt</translation>
    </message>
    <message>
        <source>its newest self-test failed</source>
        <translation>seine jüngste Selbstprüfung ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>NVMe critical warning %@</source>
        <translation>NVMe-Warnung „kritisch“ %@</translation>
    </message>
    <message>
        <source>%@ grew since the baseline, now %@</source>
        <translation>%@ ist seit den Ausgangswerten gewachsen, jetzt %@</translation>
    </message>
    <message>
        <source>%@ kernel I/O errors since Vigilon started</source>
        <translation>%@ E/A-Fehler im Kernel-Protokoll seit dem Start von Vigilon</translation>
    </message>
    <message>
        <source>the self-test log records an earlier failed test</source>
        <translation>das Selbsttest-Protokoll verzeichnet eine frühere fehlgeschlagene Prüfung</translation>
    </message>
    <message>
        <source>percentage used 100 % or more (NVMe)</source>
        <translation>Abnutzung 100 % oder mehr (NVMe)</translation>
    </message>
    <message>
        <source>low</source>
        <translation>niedrig</translation>
    </message>
    <message>
        <source>elevated</source>
        <translation>erhöht</translation>
    </message>
    <message>
        <source>high</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>The drive reports a failure, a self-test failed, or a failure-predicting counter is growing. In a 2007 study of more than 100,000 drives, drives were 39 times as likely to fail within 60 days after their first scan error. Back up this disk now and plan to replace it.</source>
        <translation>Das Laufwerk meldet einen Ausfall, eine Selbstprüfung ist fehlgeschlagen oder ein ausfallankündigender Zähler wächst. In einer Studie von 2007 mit mehr als 100.000 Laufwerken fielen Laufwerke nach ihrem ersten Scan-Fehler mit 39-mal so hoher Wahrscheinlichkeit innerhalb von 60 Tagen aus. Sichern Sie diesen Datenträger jetzt und planen Sie seinen Ersatz.</translation>
    </message>
    <message>
        <source>A failure-predicting counter is above zero, or the kernel logged I/O errors for this disk. In a 2016 study of 67,814 drives, 76.7 per cent of the failed drives had one of the counters 5, 187, 188, 197 or 198 above zero, against 4.2 per cent of the working drives. Keep its backup current and watch it.</source>
        <translation>Ein ausfallankündigender Zähler ist größer als null, oder der Kernel hat E/A-Fehler für diesen Datenträger protokolliert. In einer Studie von 2016 mit 67.814 Laufwerken hatten 76,7 Prozent der ausgefallenen Laufwerke einen der Zähler 5, 187, 188, 197 oder 198 über null, gegenüber 4,2 Prozent der funktionierenden. Halten Sie seine Sicherung aktuell und behalten Sie ihn im Auge.</translation>
    </message>
    <message>
        <source>None of the failure-predicting signs is present. This does not rule out a failure: about a third of the failed drives in a 2007 study gave no S.M.A.R.T. signal beforehand.</source>
        <translation>Keines der ausfallankündigenden Anzeichen liegt vor. Ein Ausfall ist damit nicht ausgeschlossen: Etwa ein Drittel der ausgefallenen Laufwerke einer Studie von 2007 gab vorher kein S.M.A.R.T.-Signal.</translation>
    </message>
    <message>
        <source>No S.M.A.R.T. data could be read from this disk, so Vigilon cannot tell its failure risk.</source>
        <translation>Von diesem Datenträger konnten keine S.M.A.R.T.-Daten gelesen werden; Vigilon kann sein Ausfallrisiko daher nicht angeben.</translation>
    </message>
    <message>
        <source>%@: failure risk %@</source>
        <translation>%@: Ausfallrisiko %@</translation>
    </message>
    <message>
        <source>%@: failure risk %@ (%@)</source>
        <translation>%@: Ausfallrisiko %@ (%@)</translation>
    </message>
    <message>
        <source>Failure risk: %@</source>
        <translation>Ausfallrisiko: %@</translation>
    </message>
    <message>
        <source>

Failure risk (from the drives&apos; failure-predicting values; see the FAQ):
  %@

  %@
</source>
        <translation>

Ausfallrisiko (aus den ausfallankündigenden Werten der Laufwerke; siehe FAQ):
  %@

  %@
</translation>
    </message>
    <message>
        <source>S.M.A.R.T. disk watch message</source>
        <translation>Nachricht der S.M.A.R.T.-Laufwerksüberwachung</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Diesen Ordner gibt es nicht.</translation>
    </message>
    <message>
        <source>This is a symbolic link to %@. Choose the folder it points to.</source>
        <translation>Dies ist ein symbolischer Link auf %@. Wählen Sie den Ordner, auf den er zeigt.</translation>
    </message>
    <message>
        <source>This is not a folder.</source>
        <translation>Dies ist kein Ordner.</translation>
    </message>
    <message>
        <source>Vigilon may not create files in this folder.</source>
        <translation>Vigilon darf in diesem Ordner keine Dateien anlegen.</translation>
    </message>
    <message>
        <source>Failure risk</source>
        <translation>Ausfallrisiko</translation>
    </message>
    <message>
        <source>Prometheus export</source>
        <translation>Prometheus-Export</translation>
    </message>
    <message>
        <source>After every check run Vigilon writes its readings to vigilon.prom in this folder, in Prometheus&apos; text format, for node_exporter&apos;s textfile collector (for example /var/lib/prometheus/node-exporter).</source>
        <translation>Nach jeder Prüfung schreibt Vigilon seine Messwerte im Textformat von Prometheus in die Datei vigilon.prom in diesem Ordner, für den Textfile-Collector von node_exporter (zum Beispiel /var/lib/prometheus/node-exporter).</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Folder of the Prometheus export</source>
        <translation>Ordner des Prometheus-Exports</translation>
    </message>
    <message>
        <source>Choose the folder of the Prometheus export</source>
        <translation>Ordner des Prometheus-Exports wählen</translation>
    </message>
    <message>
        <source>Stop the Prometheus export</source>
        <translation>Prometheus-Export beenden</translation>
    </message>
    <message>
        <source>none (no export)</source>
        <translation>keiner (kein Export)</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Verweigert</translation>
    </message>
    <message>
        <source>%@: no drive-tool reading, %@</source>
        <translation>%@: keine Messung des Laufwerkswerkzeugs, %@</translation>
    </message>
    <message>
        <source>Refused: polkit does not allow this user to use the drives through Vigilon&apos;s helper (%@). An administrator can allow it with a polkit rule in /etc/polkit-1/rules.d/; Vigilon&apos;s log shows one.</source>
        <translation>Verweigert: polkit erlaubt diesem Benutzer den Zugriff auf die Laufwerke über Vigilons Helfer nicht (%@). Ein Administrator kann ihn mit einer polkit-Regel in /etc/polkit-1/rules.d/ erlauben; Vigilons Protokoll zeigt eine.</translation>
    </message>
    <message>
        <source>Refused: Vigilon&apos;s helper cannot ask polkit, so it allows nothing (%@). Install and start polkit (the package polkitd), or run Vigilon as root.</source>
        <translation>Verweigert: Vigilons Helfer kann polkit nicht fragen und erlaubt daher nichts (%@). Installieren und starten Sie polkit (das Paket polkitd), oder führen Sie Vigilon als root aus.</translation>
    </message>
    <message>
        <source>Refused: Vigilon&apos;s helper does not serve this request: %@.</source>
        <translation>Verweigert: Vigilons Helfer bedient diese Anfrage nicht: %@.</translation>
    </message>
    <message>
        <source>Vigilon&apos;s helper for access to the drives cannot be reached (%@). Install Vigilon&apos;s package, which brings the helper, or run Vigilon as root.</source>
        <translation>Vigilons Helfer für den Zugriff auf die Laufwerke ist nicht erreichbar (%@). Installieren Sie Vigilons Paket, das den Helfer mitbringt, oder führen Sie Vigilon als root aus.</translation>
    </message>
    <message>
        <source>Vigilon&apos;s helper could not open the drive: %@.</source>
        <translation>Vigilons Helfer konnte das Laufwerk nicht öffnen: %@.</translation>
    </message>
    <message>
        <source>the drive tool finds no S.M.A.R.T. access to it (%@)</source>
        <translation>das Laufwerkswerkzeug findet keinen S.M.A.R.T.-Zugang zu ihm (%@)</translation>
    </message>
    <message>
        <source>Vigilon has detected an &apos;I/O Error&apos; on the disk named %D! This is not a S.M.A.R.T. error, but repeated errors still can indicate a failing disk - please consult Vigilon&apos;s FAQ for recommendations how to proceed.
Full message from the system log:%F</source>
        <translation>Vigilon hat auf dem Laufwerk %D einen „E/A-Fehler“ festgestellt! Das ist kein S.M.A.R.T.-Fehler, aber wiederholte Fehler können trotzdem auf ein ausfallendes Laufwerk hinweisen – Empfehlungen zum weiteren Vorgehen finden Sie in der Vigilon-FAQ.
Vollständige Meldung aus dem Systemprotokoll:%F</translation>
    </message>
    <message>
        <source>Vigilon has detected a problem with one of the attached R.A.I.D. sets: %D has status &apos;%S&apos;!
Full message from the RAID listing: %F</source>
        <translation>Vigilon hat ein Problem mit einem der angeschlossenen R.A.I.D.-Verbünde festgestellt: %D hat den Status „%S“!
Vollständige Meldung aus der RAID-Auflistung: %F</translation>
    </message>
    <message>
        <source> Computer: %N 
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
        <source>pre-fail attribute %@ at or below its threshold now</source>
        <translation>Pre-fail-Attribut %@ jetzt auf oder unter seiner Schwelle</translation>
    </message>
    <message>
        <source>%@ errors in the drive&apos;s error log</source>
        <translation>%@ Fehler im Fehlerprotokoll des Laufwerks</translation>
    </message>
    <message>
        <source>usage attribute %@ at or below its threshold now</source>
        <translation>Nutzungsattribut %@ jetzt auf oder unter seiner Schwelle</translation>
    </message>
    <message>
        <source>pre-fail attribute %@</source>
        <translation>Pre-fail-Attribut %@</translation>
    </message>
    <message>
        <source>usage attribute %@</source>
        <translation>Nutzungsattribut %@</translation>
    </message>
    <message>
        <source>Disk %@ has attributes at or below their failure thresholds now: %@. A pre-fail attribute there predicts the drive&apos;s failure; back the disk up and plan to replace it.</source>
        <translation>Das Laufwerk %@ hat jetzt Attribute auf oder unter ihrer Ausfallschwelle: %@. Ein Pre-fail-Attribut dort sagt den Ausfall des Laufwerks voraus; sichern Sie das Laufwerk und planen Sie seinen Ersatz.</translation>
    </message>
    <message>
        <source>Disk %@ has attributes at or below their failure thresholds now: %@. A usage attribute there says the drive is worn or runs outside its limits.</source>
        <translation>Das Laufwerk %@ hat jetzt Attribute auf oder unter ihrer Ausfallschwelle: %@. Ein Nutzungsattribut dort sagt, dass das Laufwerk verschlissen ist oder außerhalb seiner Grenzen läuft.</translation>
    </message>
    <message>
        <source>%@: at or below the failure threshold now: %@</source>
        <translation>%@: jetzt auf oder unter der Ausfallschwelle: %@</translation>
    </message>
    <message>
        <source>%i with a usage attribute at its threshold</source>
        <translation>%i mit einem Nutzungsattribut an seiner Schwelle</translation>
    </message>
    <message>
        <source>available spare below its threshold</source>
        <translation>Reservebereich unter seiner Schwelle</translation>
    </message>
    <message>
        <source>temperature above or below a threshold</source>
        <translation>Temperatur über oder unter einer Schwelle</translation>
    </message>
    <message>
        <source>NVM subsystem reliability degraded</source>
        <translation>Zuverlässigkeit des NVM-Subsystems herabgesetzt</translation>
    </message>
    <message>
        <source>media placed in read-only mode</source>
        <translation>Medium in den Nur-Lese-Modus versetzt</translation>
    </message>
    <message>
        <source>volatile memory backup failed</source>
        <translation>Sicherung des flüchtigen Speichers ausgefallen</translation>
    </message>
    <message>
        <source>persistent memory region read-only or unreliable</source>
        <translation>persistenter Speicherbereich schreibgeschützt oder unzuverlässig</translation>
    </message>
    <message>
        <source>bit %i</source>
        <translation>Bit %i</translation>
    </message>
    <message>
        <source>%i %@ (value %@, threshold %@)</source>
        <translation>%i %@ (Wert %@, Schwelle %@)</translation>
    </message>
    <message>
        <source>errors in the drive&apos;s error log (ATA error count)</source>
        <translation>Fehler im Fehlerprotokoll des Laufwerks (ATA-Fehlerzähler)</translation>
    </message>
    <message>
        <source>failed self-tests in the drive&apos;s log</source>
        <translation>fehlgeschlagene Selbsttests im Protokoll des Laufwerks</translation>
    </message>
    <message>
        <source>attributes that were at or below their thresholds in the past</source>
        <translation>Attribute, die früher auf oder unter ihrer Schwelle waren</translation>
    </message>
    <message>
        <source>error information log entries (NVMe)</source>
        <translation>Einträge im Fehlerinformationsprotokoll (NVMe)</translation>
    </message>
    <message>
        <source>elements in the grown defect list (SCSI)</source>
        <translation>Einträge in der Liste hinzugekommener Defekte (SCSI)</translation>
    </message>
    <message>
        <source>uncorrected errors (SCSI error counter log)</source>
        <translation>nicht korrigierte Fehler (SCSI-Fehlerzählerprotokoll)</translation>
    </message>
    <message>
        <source>in progress</source>
        <translation>läuft</translation>
    </message>
    <message>
        <source>  %li Disk-Space checks
</source>
        <translation>  %li Speicherplatz-Prüfungen
</translation>
    </message>
    <message>
        <source>  %li I/O-Error checks
</source>
        <translation>  %li E/A-Fehler-Prüfungen
</translation>
    </message>
    <message>
        <source>  %li R.A.I.D. status checks
</source>
        <translation>  %li R.A.I.D.-Statusprüfungen
</translation>
    </message>
    <message>
        <source>  %li S.M.A.R.T. status checks
</source>
        <translation>  %li S.M.A.R.T.-Statusprüfungen
</translation>
    </message>
    <message>
        <source>  %li S.M.A.R.T. self-tests
</source>
        <translation>  %li S.M.A.R.T.-Selbsttests
</translation>
    </message>
    <message>
        <source>  %li S.M.A.R.T. attribute checks
</source>
        <translation>  %li S.M.A.R.T.-Attributprüfungen
</translation>
    </message>
    <message>
        <source>write errors (write_io_errs)</source>
        <translation>Schreibfehler (write_io_errs)</translation>
    </message>
    <message>
        <source>read errors (read_io_errs)</source>
        <translation>Lesefehler (read_io_errs)</translation>
    </message>
    <message>
        <source>flush errors (flush_io_errs)</source>
        <translation>Fehler beim Zurückschreiben (flush_io_errs)</translation>
    </message>
    <message>
        <source>checksum errors (corruption_errs)</source>
        <translation>Prüfsummenfehler (corruption_errs)</translation>
    </message>
    <message>
        <source>generation errors (generation_errs)</source>
        <translation>Generationsfehler (generation_errs)</translation>
    </message>
    <message>
        <source>read errors (READ)</source>
        <translation>Lesefehler (READ)</translation>
    </message>
    <message>
        <source>write errors (WRITE)</source>
        <translation>Schreibfehler (WRITE)</translation>
    </message>
    <message>
        <source>checksum errors (CKSUM)</source>
        <translation>Prüfsummenfehler (CKSUM)</translation>
    </message>
    <message>
        <source>Another user can change %@, a folder on the way to this one. Choose a folder whose path only root and you can change.</source>
        <translation>Ein anderer Benutzer kann %@ ändern, einen Ordner auf dem Weg zu diesem. Wählen Sie einen Ordner, dessen Pfad nur root und Sie ändern können.</translation>
    </message>
    <message>
        <source>%@ in %@</source>
        <translation>%@ in %@</translation>
    </message>
    <message>
        <source>%@ (disk %@) in %@</source>
        <translation>%@ (Festplatte %@) in %@</translation>
    </message>
    <message>
        <source>R.A.I.D. check found growing error counters on %i device(s) of %i connected set(s)!</source>
        <translation>Die R.A.I.D.-Prüfung hat wachsende Fehlerzähler an %i Gerät(en) von %i angeschlossenen Verbund/Verbünden gefunden!</translation>
    </message>
    <message>
        <source>The error counters of %i RAID device(s) are above their baseline.</source>
        <translation>Die Fehlerzähler von %i RAID-Gerät(en) liegen über ihrem Ausgangswert.</translation>
    </message>
    <message>
        <source>%@
Once you have looked at the devices, accept their current values as the new baseline (vigilon-diag baseline accept DISK).</source>
        <translation>%@
Wenn Sie die Geräte angesehen haben, übernehmen Sie ihre aktuellen Werte als neuen Ausgangswert (vigilon-diag baseline accept DISK).</translation>
    </message>
    <message>
        <source>The error counters of %@ grew since their baseline: %@. Once you have looked at the device, accept its current values as the new baseline (vigilon-diag baseline accept %@).</source>
        <translation>Die Fehlerzähler von %@ sind seit ihrem Ausgangswert gewachsen: %@. Wenn Sie das Gerät angesehen haben, übernehmen Sie seine aktuellen Werte als neuen Ausgangswert (vigilon-diag baseline accept %@).</translation>
    </message>
    <message>
        <source>Vigilon has a warning about %D from the %C check (status: &apos;%S&apos;):
%F</source>
        <translation>Vigilon hat eine Warnung zu %D aus der Prüfung %C (Status: &apos;%S&apos;):
%F</translation>
    </message>
    <message>
        <source>R.A.I.D. device errors message</source>
        <translation>R.A.I.D.-Meldung zu Gerätefehlern</translation>
    </message>
    <message>
        <source>%@ errors counted by its RAID set</source>
        <translation>%@ von seinem RAID-Verbund gezählte Fehler</translation>
    </message>
    <message>
        <source>

RAID devices (error counters against each device&apos;s baseline):
  %@
</source>
        <translation>

RAID-Geräte (Fehlerzähler gegenüber dem Ausgangswert jedes Geräts):
  %@
</translation>
    </message>
    <message>
        <source>the drive tool could not be started</source>
        <translation>das Laufwerkswerkzeug ließ sich nicht starten</translation>
    </message>
    <message>
        <source>the drive tool did not answer in time</source>
        <translation>das Laufwerkswerkzeug antwortete nicht rechtzeitig</translation>
    </message>
    <message>
        <source>no temperature in the drive&apos;s data</source>
        <translation>keine Temperatur in den Daten des Laufwerks</translation>
    </message>
    <message>
        <source>%@: %@, above %@</source>
        <translation>%@: %@, über %@</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Temperature check found %i of %i disk(s) too hot!</source>
        <translation>Die Temperaturprüfung hat %i von %i Festplatte(n) zu heiß gefunden!</translation>
    </message>
    <message>
        <source>Temperature check (%@): %i disk(s) too hot, hottest %@</source>
        <translation>Temperaturprüfung (%@): %i Festplatte(n) zu heiß, die heißeste %@</translation>
    </message>
    <message>
        <source>Temperature check could not read any disk&apos;s temperature.</source>
        <translation>Die Temperaturprüfung konnte von keiner Festplatte die Temperatur lesen.</translation>
    </message>
    <message>
        <source>Temperature check (%@): no temperature read</source>
        <translation>Temperaturprüfung (%@): keine Temperatur gelesen</translation>
    </message>
    <message>
        <source>Temperature check did not find a disk above its limit (%i disk(s) read).</source>
        <translation>Die Temperaturprüfung hat keine Festplatte über ihrer Grenze gefunden (%i Festplatte(n) gelesen).</translation>
    </message>
    <message>
        <source>Temperature check (%@): O.K., hottest %@</source>
        <translation>Temperaturprüfung (%@): O.K., die heißeste %@</translation>
    </message>
    <message>
        <source>Temperature check (%@): O.K., every disk asleep</source>
        <translation>Temperaturprüfung (%@): O.K., alle Festplatten schlafen</translation>
    </message>
    <message>
        <source>Vigilon has measured %S on the disk %D, above the temperature you allow. Heat shortens a disk&apos;s life: check the fans and the air flow around the disks.%F</source>
        <translation>Vigilon hat auf der Festplatte %D %S gemessen, mehr als die erlaubte Temperatur. Hitze verkürzt das Leben einer Festplatte: prüfen Sie die Lüfter und den Luftstrom um die Festplatten.%F</translation>
    </message>
    <message>
        <source>Warn above</source>
        <translation>Warnen über</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>NVMe drives: use the drive&apos;s own warning temperature</source>
        <translation>NVMe-Laufwerke: die eigene Warntemperatur des Laufwerks verwenden</translation>
    </message>
    <message>
        <source>Disk temperatures (°C)</source>
        <translation>Festplattentemperaturen (°C)</translation>
    </message>
    <message>
        <source>  %li temperature checks
</source>
        <translation>  %li Temperaturprüfungen
</translation>
    </message>
    <message>
        <source>Temperature message</source>
        <translation>Temperaturmeldung</translation>
    </message>
    <message>
        <source>
Its limit is %@; read from %@.</source>
        <translation>
Die Grenze ist %@; gelesen aus %@.</translation>
    </message>
    <message>
        <source>Follow the system log: errors are told within seconds</source>
        <translation>Dem Systemprotokoll folgen: Fehler werden binnen Sekunden gemeldet</translation>
    </message>
    <message>
        <source>no desktop session</source>
        <translation>keine Desktop-Sitzung</translation>
    </message>
    <message>
        <source>Desktop notifications cannot be shown (%@): problems open a panel instead.

</source>
        <translation>Desktop-Benachrichtigungen können nicht angezeigt werden (%@): Probleme öffnen stattdessen ein Fenster.

</translation>
    </message>
    <message>
        <source>Cannot be shown (%@): problems open a panel instead</source>
        <translation>Kann nicht angezeigt werden (%@): Probleme öffnen stattdessen ein Fenster</translation>
    </message>
    <message>
        <source>Desktop notification</source>
        <translation>Desktop-Benachrichtigung</translation>
    </message>
    <message>
        <source>The lowest value “%@” is not a number.</source>
        <translation>Der kleinste Wert „%@“ ist keine Zahl.</translation>
    </message>
    <message>
        <source>The highest value “%@” is not a number.</source>
        <translation>Der größte Wert „%@“ ist keine Zahl.</translation>
    </message>
    <message>
        <source>The lowest value (%lld) is above the highest (%lld): nothing was stored.</source>
        <translation>Der kleinste Wert (%lld) liegt über dem größten (%lld): nichts wurde gespeichert.</translation>
    </message>
    <message>
        <source>Problem with the thresholds</source>
        <translation>Problem mit den Schwellenwerten</translation>
    </message>
    <message>
        <source>This text is too long: at most %i characters are allowed (it has %lld); nothing was stored.</source>
        <translation>Dieser Text ist zu lang: höchstens %i Zeichen sind erlaubt (er hat %lld); nichts wurde gespeichert.</translation>
    </message>
    <message>
        <source>Stop waiting for the drive tool</source>
        <translation>Nicht länger auf das Laufwerkswerkzeug warten</translation>
    </message>
    <message>
        <source>Cancelled: the drive tool did not answer. Its answer, should it come, is not shown.</source>
        <translation>Abgebrochen: Das Laufwerkswerkzeug hat nicht geantwortet. Eine spätere Antwort wird nicht angezeigt.</translation>
    </message>
    <message>
        <source>The drive tool has not answered for %li seconds: the disk may not respond. Cancel stops waiting.</source>
        <translation>Das Laufwerkswerkzeug hat seit %li Sekunden nicht geantwortet: Die Festplatte reagiert vielleicht nicht. „Abbrechen“ beendet das Warten.</translation>
    </message>
    <message>
        <source>Disk %@ vanished while its volumes were mounted.</source>
        <translation>Laufwerk %@ ist verschwunden, während seine Volumes eingehängt waren.</translation>
    </message>
    <message>
        <source>Disk %@ vanished; it was a member of the RAID set %@.</source>
        <translation>Laufwerk %@ ist verschwunden; es gehörte zum RAID-Verbund %@.</translation>
    </message>
    <message>
        <source>%i disk(s) vanished while in use.</source>
        <translation>%i Laufwerk(e) während der Benutzung verschwunden.</translation>
    </message>
    <message>
        <source>S.M.A.R.T. check (%@): WARNING: %i disk(s) vanished</source>
        <translation>S.M.A.R.T.-Prüfung (%@): WARNUNG: %i Laufwerk(e) verschwunden</translation>
    </message>
    <message>
        <source>Check disks as they appear; warn when one in use vanishes</source>
        <translation>Laufwerke prüfen, sobald sie erscheinen; warnen, wenn eines in Benutzung verschwindet</translation>
    </message>
    <message>
        <source>%@ (Boot Disk)</source>
        <translation>%@ (Startlaufwerk)</translation>
    </message>
    <message>
        <source>%@

S.M.A.R.T.-checked disks: %@ %@</source>
        <translation>%@

Per S.M.A.R.T. geprüfte Festplatten: %@ %@</translation>
    </message>
    <message>
        <source>Nothing to plot yet: Vigilon records values as its checks run; they show here after the first checks.</source>
        <translation>Noch nichts zu zeichnen: Vigilon zeichnet Werte auf, während seine Prüfungen laufen; sie erscheinen hier nach den ersten Prüfungen.</translation>
    </message>
    <message>
        <source>[Only the end of the log is shown here (the last %lld MiB of %lld MiB): “Open Log” shows the whole file.]</source>
        <translation>[Hier wird nur das Ende des Protokolls gezeigt (die letzten %lld MiB von %lld MiB): „Protokoll öffnen“ zeigt die ganze Datei.]</translation>
    </message>
    <message>
        <source>The values of this disk did not grow past its baseline.</source>
        <translation>Die Werte dieser Festplatte sind nicht über ihre Grundlinie gestiegen.</translation>
    </message>
    <message>
        <source>The plot cannot be shown: a part of Vigilon is missing. Reinstalling Vigilon mends it.</source>
        <translation>Das Verlaufsdiagramm kann nicht gezeigt werden: ein Teil von Vigilon fehlt. Eine neue Installation von Vigilon behebt das.</translation>
    </message>
</context>
</TS>
