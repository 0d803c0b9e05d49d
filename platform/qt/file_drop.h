// A file dropped from a file manager onto a control.
#pragma once

#include <filesystem>
#include <functional>

class QWidget;

namespace platform {

// Lets `target` take a drop of exactly one local file (a file: URL without a host, as file
// managers drag them): the drop calls `dropped` with the file's name as the file system
// spells it, the URL's bytes as they are, whether or not they decode as text. Several
// files, or an address that is not a local file, are refused; a drag without addresses
// (plain text) is left to the control's own handling. The handler lives as long as the
// control.
void AcceptFileDrop(QWidget* target, std::function<void(const std::filesystem::path&)> dropped);

}  // namespace platform
