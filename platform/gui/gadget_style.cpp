// Gadget style sheets: the font and colours a gadget was given, and the fit that keeps its widget to
// the gadget's rectangle whatever the theme's minimum sizes and paddings are.
#include "platform/gui/detail/gadget_style.h"

#include "platform/gui/detail/gadget.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace lumivane::detail
{

// GTK shows only UTF-8; file names and other bytes that are not get the replacement character in the
// display, while the gadget keeps the bytes as given.
std::string DisplayText(std::string_view text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result = valid != nullptr ? valid : "";
    g_free(valid);
    return result;
}

namespace
{

std::string CssColour(int32_t packed)
{
    return "rgb(" + std::to_string((packed >> 16) & 255) + "," + std::to_string((packed >> 8) & 255) + "," +
           std::to_string(packed & 255) + ")";
}

std::string CssNumber(double value)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

PangoFontDescription* FontDescription(const TGuiFont& font)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    pango_font_description_set_size(description, static_cast<gint>(std::lround(font.points * PANGO_SCALE)));
    pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

// The gadget's text laid out as GTK lays out a label: one line in the gadget's font. Measured with
// Pango directly, since a widget's style (and so its size request) follows a new font only later.
PangoRectangle TextExtent(const GadgetData& gadget, GtkWidget* textWidget)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(textWidget, DisplayText(gadget.text).c_str());
    if (gadget.hasFont)
    {
        PangoFontDescription* description = FontDescription(gadget.font);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
    }
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical;
}

GtkBorder BorderOf(GtkWidget* widget)
{
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GtkBorder border{};
    gtk_style_context_get_border(context, gtk_style_context_get_state(context), &border);
    return border;
}

// The button's padding around its label: the theme's minimum size and its wide text-button padding
// would make a button wider than the gadget (GTK never allocates less than the minimum), so the
// minimum goes and the padding shrinks until the label fits, down to none. A label that is wider
// still makes the button grow: its text is never cut.
std::string ButtonFitCss(const GadgetData& button)
{
    constexpr int preferredX = 4;
    constexpr int preferredY = 2;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(button.widget));
    const PangoRectangle text = TextExtent(button, child != nullptr ? child : button.widget);
    const GtkBorder border = BorderOf(button.widget);
    const int spareX = button.width - border.left - border.right - text.width;
    const int spareY = button.height - border.top - border.bottom - text.height;
    const int padX = std::clamp(spareX / 2, 0, preferredX);
    const int padY = std::clamp(spareY / 2, 0, preferredY);
    // Without transitions: the theme animates padding and font size, which would show the button at
    // sizes between the old text's and the new one's.
    return " button { min-width: 0; min-height: 0; transition: none; padding: " + std::to_string(padY) +
           "px " + std::to_string(padX) + "px; }";
}

// A label's line may be taller than the gadget (a 10 point serif line is 17 pixels, the hint label
// 15): a negative margin of the difference lets the label widget keep the gadget's height, its line
// centred in it and cut at the edges.
std::string LabelFitCss(const GadgetData& label)
{
    GtkWidget* text = label.inner;
    const GtkBorder border = BorderOf(text);
    int chrome = border.top + border.bottom;
    if (label.widget != text)
    {
        // The frame around it: what the frame asks beyond its label.
        int frameHeight = 0;
        int textHeight = 0;
        gtk_widget_get_preferred_height(label.widget, &frameHeight, nullptr);
        gtk_widget_get_preferred_height(text, &textHeight, nullptr);
        chrome += std::max(frameHeight - textHeight, 0);
    }
    const int excess = TextExtent(label, text).height + chrome - label.height;
    if (excess <= 0)
        return {};
    return " label { margin: -" + std::to_string((excess + 1) / 2) + "px 0 -" + std::to_string(excess / 2) +
           "px 0; }";
}

} // namespace

// Font, colours and fit as one style sheet on the gadget's own widgets (not inherited by its
// children): the gadget's widget is given exactly the gadget's rectangle.
void ApplyStyle(GadgetData& gadget)
{
    if (gadget.widget == nullptr)
        return;
    std::string css = "* {";
    if (gadget.hasFont)
    {
        css += " font-family: \"" + gadget.font.family + "\";";
        css += " font-size: " + CssNumber(gadget.font.points) + "pt;";
        css += gadget.font.bold ? " font-weight: bold;" : " font-weight: normal;";
        css += gadget.font.italic ? " font-style: italic;" : " font-style: normal;";
    }
    if (gadget.textColour >= 0)
        css += " color: " + CssColour(gadget.textColour) + ";";
    if (gadget.backgroundColour >= 0)
        css += " background-color: " + CssColour(gadget.backgroundColour) + "; background-image: none;";
    css += " }";
    if (gadget.kind == GadgetKind::Button)
        css += ButtonFitCss(gadget);
    else if (gadget.kind == GadgetKind::Label && gadget.inner != nullptr)
        css += LabelFitCss(gadget);
    if (gadget.css == nullptr)
    {
        gadget.css = gtk_css_provider_new();
        std::vector<GtkWidget*> styled = {gadget.widget};
        if (gadget.inner != nullptr && gadget.inner != gadget.widget && gadget.kind != GadgetKind::Window)
            styled.push_back(gadget.inner);
        if (gadget.kind == GadgetKind::Button)
        {
            if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(gadget.widget)); child != nullptr)
                styled.push_back(child);
        }
        for (GtkWidget* widget : styled)
            gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                           GTK_STYLE_PROVIDER(gadget.css),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_css_provider_load_from_data(gadget.css, css.c_str(), -1, nullptr);
}

} // namespace lumivane::detail
