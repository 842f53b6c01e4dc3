# Sourced by scripts/setup (and read by tests/unit/scripts/test_packages.py): the Debian 12
# packages Talvex needs, in two sets.

# The run set: what building and running Talvex needs, and nothing else. No server, daemon,
# desktop, browser or sound server, and nothing that starts a service when it is installed.
talvex_run_packages=(
  # The compilers and build tools.
  build-essential cmake ninja-build pkg-config git ccache
  # What scripts/build-engines and scripts/wayland-protocols use besides: the npm package
  # digests, the HTTPS certificates, the sources list reader.
  openssl ca-certificates python3
  # The engines' Vulkan backend: its headers and loader, and the compiler of its shaders.
  libvulkan-dev glslc spirv-headers
  # The libraries the program is built on.
  libicu-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev libxcb-xfixes0-dev libxcb-xkb-dev
  libxcb-keysyms1-dev libx11-dev
  libpulse-dev libsecret-1-dev libglib2.0-dev libcanberra-dev
  libwayland-dev wayland-protocols libxkbcommon-dev
  # At run time: Qt on Wayland, the overlay's font, the system sounds, and the opener of links
  # and files.
  qt6-wayland fonts-comic-neue sound-theme-freedesktop xdg-utils
)

# Of the run set, but installed only where the desktop's sound server (pulseaudio or
# pipewire-pulse) is there already: the system sounds' output to it, which needs one of the two and
# would bring the PulseAudio server to a machine with neither.
talvex_run_sound_packages=(libcanberra-pulse)
talvex_sound_servers=(pulseaudio pipewire-pulse)

# The test set: what only the tests use. scripts/test installs it with the run set.
talvex_test_packages=(
  # The test build: clang with lld and its tools, the ThreadSanitizer runtime, the test and
  # benchmark libraries, a Vulkan device without a GPU.
  clang clang-format clang-tidy lld libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  mesa-vulkan-drivers vulkan-tools
  # Sessions: the message bus, the key store, a sound server and its tools, speech to dictate.
  dbus dbus-x11 libdbus-1-dev libglib2.0-bin gnome-keyring libsecret-tools
  pulseaudio pulseaudio-utils sox espeak-ng
  # X11 desktops: the server, a window manager, a tray, a compositing manager, their tools.
  xvfb openbox trayer xcompmgr xdotool xclip x11-utils x11-xserver-utils xinput python3-tk
  imagemagick
  # Wayland desktops: the compositors and their tools.
  sway kwin-wayland mutter xwayland foot wl-clipboard wtype grim plasma-wayland-protocols
  # Real applications to dictate into.
  xterm xfce4-terminal mousepad featherpad chromium emacs-gtk vim-gtk3
  # A remote desktop: the RDP server and two clients.
  xrdp xorgxrdp freerdp2-x11 remmina remmina-plugin-rdp
  # The package check.
  lintian
)
