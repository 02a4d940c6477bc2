#pragma once

// Qt Quick's software renderer frees image textures only when its render context is
// invalidated, that is when its last window goes; an image released after that stays
// allocated until the process ends and shows up as a leak. Call this once every scene
// has been destroyed: one more window, shown and closed, lets the renderer free them.
namespace QuickTextures {

void release();

} // namespace QuickTextures
