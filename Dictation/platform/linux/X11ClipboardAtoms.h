#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An xcb reply or event, freed with free().
struct X11Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using X11Reply = std::unique_ptr<T, X11Free>;

// Atom names and atoms of one connection, looked up once and remembered (clipboard thread only).
class X11ClipboardAtoms {
  public:
    explicit X11ClipboardAtoms(xcb_connection_t* connection) : connection_(connection) {}

    // XCB_ATOM_NONE when the server refused.
    xcb_atom_t intern(const std::string& name);
    // Many at once, one round trip for those not known yet.
    std::vector<xcb_atom_t> intern(const std::vector<std::string>& names);
    // The names of `atoms` (absent for an unknown atom), one round trip for those not known yet.
    std::vector<std::optional<std::string>> names(const std::vector<xcb_atom_t>& atoms);

  private:
    xcb_connection_t* connection_;
    std::map<std::string, xcb_atom_t> byName_;
    std::map<xcb_atom_t, std::string> byAtom_;
};
