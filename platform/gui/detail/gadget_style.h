#pragma once
// The style sheet of a gadget, shared by the toolkit's sources.

#include <string>
#include <string_view>

namespace lumivane
{
class GadgetData;

namespace detail
{
// The text as GTK can show it: UTF-8 as is, anything else with replacement characters (the gadget
// keeps the bytes as given).
std::string DisplayText(std::string_view text);
// (Re)builds the gadget's style sheet from its font, colours, text and size and puts it on the
// gadget's widgets; nothing without a widget.
void ApplyStyle(GadgetData& gadget);
} // namespace detail

} // namespace lumivane
