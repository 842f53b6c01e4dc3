#pragma once

#include <memory>
#include <string>

#include "Dictation/platform/OverlaySurface.h"

// The overlay as a layer surface (zwlr_layer_shell_v1) on the overlay layer of the focused
// output, on a Wayland connection of its own: anchored to the top left corner and placed by its
// margins, with no keyboard interactivity, an empty input region and an exclusive zone of -1, so
// it takes no key or click and other surfaces neither push it nor are pushed by it. It is drawn
// into shared memory (wl_shm). When the compositor lacks the layer shell or goes away, show()
// fails and that is logged once. Main thread only.
class LayerShellOverlay final : public OverlaySurface {
  public:
    // `display` empty: $WAYLAND_DISPLAY. Never null; without a usable compositor the overlay
    // shows nothing.
    static std::unique_ptr<LayerShellOverlay> open(const std::string& display = {});
    ~LayerShellOverlay() override;
    LayerShellOverlay(const LayerShellOverlay&) = delete;
    LayerShellOverlay& operator=(const LayerShellOverlay&) = delete;

    bool show(const Frame& frame, const Painter& paint) override;
    void hide() override;
    bool isShown() const override;
    int eventDescriptor() const override;
    void dispatch() override;

    // Made by open() only: Parts is private to it.
    struct Parts;
    explicit LayerShellOverlay(std::unique_ptr<Parts> parts);

  private:
    std::unique_ptr<Parts> parts_;
};
