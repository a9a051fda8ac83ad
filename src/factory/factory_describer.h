#pragma once

#include "protocol/frame_describer.h"

namespace factory {

// The describer of every command: the user side, the firmware dialogue and the factory side.
protocol::FrameDescriber frameDescriber();

// Every setting of a 147-byte factory snapshot (a factory file or a factory recall reply).
protocol::Settings factorySnapshotSettings(protocol::ByteView snapshot);

} // namespace factory
