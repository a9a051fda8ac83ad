#pragma once

#include "support/recording_client.h"

#include <gtest/gtest.h>

#include <algorithm>

// A frame image typed out byte by byte, with its checksum worked out here: the XOR of every
// byte but the checksum byte (second to last).
inline protocol::Bytes sealedImage(std::initializer_list<int> v)
{
    protocol::Bytes b = bytesOf(v);
    protocol::Byte x = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (i + 2 != b.size())
            x ^= b[i];
    b[b.size() - 2] = x;
    return b;
}

// Checks a snapshot layout against `image`, typed from the layout and describing the
// processors `described`:
// - capturing `described` into a snapshot with the image's header gives the image;
// - applying the image to default processors and capturing them gives it back;
// - so does every single byte where the image differs from a capture of `base`, taken
//   alone: a value read from or written to a neighbour's byte shows up.
template<class Snapshot, class Processors, class Apply, class Capture>
void expectSnapshotLayout(const protocol::Bytes &image, const Processors &described,
    const Processors &base, Apply apply, Capture capture)
{
    const auto bytesOfSnapshot
        = [](const Snapshot &s) { return protocol::Bytes(s.bytes().begin(), s.bytes().end()); };
    const auto withHeader = [&](const protocol::Bytes &from) {
        Snapshot s;
        std::copy(from.begin(), from.end(), s.data());
        return s;
    };
    const auto roundTrip = [&](const protocol::Bytes &in) {
        const Snapshot s = withHeader(in);
        Processors p;
        apply(s, p);
        Snapshot out = s;
        capture(out, p);
        return bytesOfSnapshot(out);
    };
    ASSERT_EQ(image.size(), std::size_t(Snapshot::kLength));

    Snapshot captured = withHeader(image);
    capture(captured, described);
    captured.seal();
    EXPECT_EQ(hex(captured.bytes()), hex(image)) << "captured from the described processors";
    EXPECT_EQ(hex(roundTrip(image)), hex(image)) << "applied and captured again";

    Snapshot defaults = withHeader(image);
    capture(defaults, base);
    for (std::size_t o = 11; o + 2 < image.size(); ++o) {
        if (image[o] == defaults.bytes()[o])
            continue;
        protocol::Bytes one = bytesOfSnapshot(defaults);
        one[o] = image[o];
        EXPECT_EQ(hex(roundTrip(one)), hex(one)) << "offset " << o << " alone";
    }
}
