#pragma once

#include "traffic_log.h"

#include <optional>
#include <vector>

namespace traffic {

// A capture keeps the records of a traffic log so that a peer can play the received frames
// back with their original spacing. Text, one record a line after the header line:
//   <ms since the epoch> <in|out|udp-in|udp-out> <peer or -> <bytes in hexadecimal>
inline constexpr char kCaptureHeader[] = "COLONNADE CAPTURE 1";
// Longest frame a capture holds (the frame length field is 16 bits).
inline constexpr int kMaxCapturedBytes = 65535;

QByteArray captureText(const std::vector<Record> &records);
// The records of a capture, or nothing with the reason in `error`. With `wholeFrames`, every
// record of the TCP link must hold one whole, sealed frame (what a peer may play back).
std::optional<std::vector<Record>> parseCapture(
    const QByteArray &text, QString *error, bool wholeFrames = false);
std::optional<std::vector<Record>> readCapture(
    const QString &path, QString *error, bool wholeFrames = false);

} // namespace traffic
