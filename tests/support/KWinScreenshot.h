#pragma once

#include <fcntl.h>
#include <unistd.h>

// GLib names a field `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#pragma pop_macro("signals")

#include <string>
#include <vector>

#include <QImage>
#include <QRect>

// A screenshot of `area` through KWin's own D-Bus API (org.kde.KWin.ScreenShot2.CaptureArea on
// the bus at `busAddress`): KWin writes the raw pixels into a pipe and answers with their size,
// stride and QImage format. KWin takes the call from an ordinary process only when it runs with
// KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1. A null image when it fails.
inline QImage kwinScreenshot(const std::string& busAddress, const QRect& area) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return {};
    }
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        g_object_unref(bus);
        return {};
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe[1], 1);  // takes the write end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        g_variant_new("(iiuua{sv}h)", area.x(), area.y(), static_cast<guint32>(area.width()),
                      static_cast<guint32>(area.height()), &options, 0),
        G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
    // Our copy of the write end goes with the list: the read ends when KWin closes its copy.
    g_object_unref(fds);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        ::close(pipe[0]);
        return {};
    }
    guint32 width = 0;
    guint32 height = 0;
    guint32 stride = 0;
    guint32 format = 0;
    GVariant* results = g_variant_get_child_value(reply, 0);
    g_variant_lookup(results, "width", "u", &width);
    g_variant_lookup(results, "height", "u", &height);
    g_variant_lookup(results, "stride", "u", &stride);
    g_variant_lookup(results, "format", "u", &format);
    g_variant_unref(results);
    g_variant_unref(reply);
    std::vector<uchar> bytes;
    uchar chunk[65536];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(pipe[0]);
    if (width == 0 || height == 0 || bytes.size() < static_cast<std::size_t>(stride) * height) {
        return {};
    }
    return QImage(bytes.data(), static_cast<int>(width), static_cast<int>(height),
                  static_cast<qsizetype>(stride), static_cast<QImage::Format>(format))
        .convertToFormat(QImage::Format_RGB32);
}
