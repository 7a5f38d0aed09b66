#pragma once

#include <juce_core/juce_core.h>

namespace selkor::test
{
    /** The manual's folder in the checkout: MANUAL.html and its pictures in images/. */
    inline juce::File manualFolder()
    {
        return juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("manual");
    }

    inline juce::String manualText()
    {
        return manualFolder().getChildFile ("MANUAL.html").loadFileAsString();
    }

    /** The value of an attribute written name="value" inside one tag; empty when absent. */
    inline juce::String attributeOf (const juce::String& tag, const juce::String& name)
    {
        const auto marker = " " + name + "=\"";
        const auto at = tag.indexOf (marker);

        if (at < 0)
            return {};

        const auto from = at + marker.length();
        const auto to = tag.indexOfChar (from, '"');
        return to < 0 ? juce::String() : tag.substring (from, to);
    }

    /** Every <img> tag of the page, from "<img" to its ">". */
    inline juce::StringArray imageTags (const juce::String& html)
    {
        juce::StringArray tags;

        for (auto at = html.indexOf ("<img"); at >= 0; at = html.indexOf (at + 4, "<img"))
        {
            const auto end = html.indexOfChar (at, '>');
            tags.add (html.substring (at, end < 0 ? html.length() : end + 1));
        }

        return tags;
    }
}
