// Gives the support library's problem reports and support requests the host's facts.
#pragma once

// Installs ZuHostInformation's hardware model, administrator test and network hardware address
// (asked afresh at each report). Call once at start-up, after the machine was chosen.
void installHostInformationForReports();
