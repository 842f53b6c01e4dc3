#include "Dictation/platform/linux/X11ClipboardAtoms.h"

xcb_atom_t X11ClipboardAtoms::intern(const std::string& name) {
    return intern(std::vector{name})[0];
}

std::vector<xcb_atom_t> X11ClipboardAtoms::intern(const std::vector<std::string>& names) {
    std::vector<xcb_atom_t> out(names.size(), XCB_ATOM_NONE);
    std::vector<std::pair<std::size_t, xcb_intern_atom_cookie_t>> asked;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (const auto it = byName_.find(names[i]); it != byName_.end()) {
            out[i] = it->second;
        } else {
            asked.emplace_back(
                i, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(names[i].size()),
                                   names[i].data()));
        }
    }
    for (const auto& [i, cookie] : asked) {
        X11Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr));
        if (reply && reply->atom != XCB_ATOM_NONE) {
            out[i] = reply->atom;
            byName_[names[i]] = reply->atom;
            byAtom_[reply->atom] = names[i];
        }
    }
    return out;
}

std::vector<std::optional<std::string>> X11ClipboardAtoms::names(
    const std::vector<xcb_atom_t>& atoms) {
    std::vector<std::optional<std::string>> out(atoms.size());
    std::vector<std::pair<std::size_t, xcb_get_atom_name_cookie_t>> asked;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (atoms[i] == XCB_ATOM_NONE) {
            continue;
        }
        if (const auto it = byAtom_.find(atoms[i]); it != byAtom_.end()) {
            out[i] = it->second;
        } else {
            asked.emplace_back(i, xcb_get_atom_name(connection_, atoms[i]));
        }
    }
    for (const auto& [i, cookie] : asked) {
        X11Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection_, cookie, nullptr));
        if (reply) {
            std::string name(xcb_get_atom_name_name(reply.get()),
                             static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
            byAtom_[atoms[i]] = name;
            byName_.emplace(name, atoms[i]);
            out[i] = std::move(name);
        }
    }
    return out;
}
