// Short texts made from the last day of attribute history: the disks' temperatures and the
// life figures of solid-state disks for the status item's tooltip, and the per-attribute digest
// of the daily report. One line per item, each ending in "\n"; empty when there is nothing to say.
#pragma once

#include <QString>

class HistoryStore;

// Current temperatures from the raw values ("6_names"): "<name> (<time>): 38.0 °C [100.4 °F]".
// Main thread. An absent store gives an empty text.
QString recentTemperatureAttributes(HistoryStore *store);
// Wear figures from the normalised values ("5_names"): Media_Wearout_Indicator, SSD_Life_Left and
// the NVMe "Percentage Used". Main thread.
QString recentSSDHealthAttributes(HistoryStore *store);
// Minimum, maximum, average and last value of every normalised and raw attribute over the last
// 24 hours. Any thread: the store is read on the main thread, the text built on the caller's.
QString smartAttributesLastDay(HistoryStore *store);
