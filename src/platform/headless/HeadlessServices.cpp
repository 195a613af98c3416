// The device services of a world without a backend (see "Services" in platform/World.h): the headless
// ones. They are defined here rather than beside their interfaces, so the core never includes a backend.

#include "platform/headless/ContainerProbe.h"
#include "platform/headless/FakeShareService.h"
#include "platform/headless/HeadlessAudioDevice.h"
#include "platform/headless/HeadlessClipboard.h"
#include "platform/headless/HeadlessVideoService.h"

namespace fl {

std::unique_ptr<AudioDevice> AudioDevice::makeDefault(World& world) { return std::make_unique<HeadlessAudioDevice>(world); }

std::unique_ptr<VideoService> VideoService::makeDefault(World& world) { return std::make_unique<HeadlessVideoService>(world); }

std::unique_ptr<ShareService> ShareService::makeDefault(World&) { return std::make_unique<FakeShareService>(); }

std::unique_ptr<MediaProbe> MediaProbe::makeDefault(World&) { return std::make_unique<ContainerProbe>(); }

std::unique_ptr<Clipboard> Clipboard::makeDefault(World&) { return std::make_unique<HeadlessClipboard>(); }

} // namespace fl
