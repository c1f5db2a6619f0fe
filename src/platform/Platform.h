#pragma once
// The platform layer's start-up. Its process-wide objects are made on first use; InitPlatform
// makes them all at once, so that anything registered for shut-down afterwards (the plugin
// library's own shut-down) runs while they still exist.
namespace platform {

void InitPlatform();

}  // namespace platform
