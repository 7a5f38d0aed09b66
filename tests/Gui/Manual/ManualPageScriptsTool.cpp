// Prints one of the manual panel's page scripts, for the test that runs them in WebKitGTK.
//   manual-page-scripts keeper | state | clear | mark | selection
//   manual-page-scripts find <query> top|next
//   manual-page-scripts jump <id>
#include "Gui/Manual/ManualPageScripts.h"

#include <iostream>

int main (int argc, char* argv[])
{
    namespace scripts = Gui::ManualPageScripts;
    const juce::String command = argc > 1 ? juce::String (juce::CharPointer_UTF8 (argv[1])) : juce::String();
    const auto argument = [&] (int index) { return argc > index ? juce::String (juce::CharPointer_UTF8 (argv[index])) : juce::String(); };

    juce::String script;
    if (command == "keeper")         script = scripts::placeKeeperScript;
    else if (command == "state")     script = scripts::pageStateScript;
    else if (command == "clear")     script = scripts::clearScript;
    else if (command == "mark")      script = scripts::markPlaceCall;
    else if (command == "selection") script = scripts::selectionScript;
    else if (command == "find" && argc == 4)  script = scripts::makeFindScript (argument (2), argument (3) == "top");
    else if (command == "jump" && argc == 3)  script = scripts::makeJumpScript (argument (2));
    else
    {
        std::cerr << "usage: manual-page-scripts keeper|state|clear|mark|selection | find <query> top|next | jump <id>\n";
        return 2;
    }
    std::cout << script.toStdString();
    return 0;
}
