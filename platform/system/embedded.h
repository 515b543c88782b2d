#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane
{

// Files built into the program (fonts, button pictures, the spark, the button sound), registered by
// name at start-up ("Data/spark.png", "Bin/FFRW.png"). They are opened only through
// OpenEmbeddedFile, never by looking at the disk, so a disk file of the same name stays apart.
// CMake generates the byte arrays and a registration function per group: see cmake/Embed.cmake.

// Registers `bytes` (not copied: they must live for the whole run, as static arrays do) under
// `name`. A name registered before keeps its first bytes; the call then returns false.
bool RegisterEmbeddedFile(std::string_view name, std::span<const std::uint8_t> bytes);

// The bytes registered under exactly `name` (case-sensitive), or nullopt.
std::optional<std::span<const std::uint8_t>> OpenEmbeddedFile(std::string_view name);

// True when `name` is registered.
bool IsEmbeddedFile(std::string_view name);

// Every registered name, sorted byte-wise.
std::vector<std::string> EmbeddedFileNames();

} // namespace lumivane
