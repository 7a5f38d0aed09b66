#pragma once

#include <juce_core/juce_core.h>

#include "Service/Styles/StyleDocumentWalk.h"

#include <utility>

namespace selkor::test
{
    /** Every line of a style check report, one a line: the errors marked "E ", then the
        warnings "W " and the info "I ", each list in its own order. */
    inline juce::String styleReportLines (const juce::var& report)
    {
        juce::StringArray lines;

        for (const auto& [list, mark] : { std::pair { "errors", "E " }, std::pair { "warnings", "W " }, std::pair { "info", "I " } })
            for (const auto& text : Service::elementTexts (report[list]))
                lines.add (mark + text);

        return lines.joinIntoString ("\n");
    }
}
