#pragma once

#include "Selkor.h"
#include "Engine/SavedState/StateBlock.h"
#include "Support/HostileXmlTexts.h"

#include <vector>

/** Saved-state blocks that try a reader: texts with a document type or entity declaration,
    which must be refused before any XML parser sees them, and a state the program writes
    itself whose value merely spells such a declaration, which must load. Shared by the unit
    tests and the tests that load the built plug-ins. */
namespace selkor::test
{
    /** "VC2!", the text's length, the text, a closing zero byte: the framework's block form. */
    inline juce::MemoryBlock blockAroundText (const char* text)
    {
        const auto length = (juce::uint32) std::strlen (text);
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) length);
        out.write (text, length);
        out.writeByte (0);
        return block;
    }

    struct HostileStateBlock
    {
        const char* name;
        juce::MemoryBlock block;
    };

    /** Blocks every reader must refuse as unreadable. The first one recursed without end in the
        framework's entity expansion and crashed its host. */
    inline std::vector<HostileStateBlock> hostileStateBlocks()
    {
        std::vector<HostileStateBlock> blocks {
            { "self-referencing entity", blockAroundText ("<!DOCTYPE Selkor [<!ENTITY a \"&xa;\">]><Selkor v=\"&a;\"/>") },
            { "document type declaration", blockAroundText ("<!DOCTYPE x><Selkor/>") },
            { "entity declaration after the declaration line",
              blockAroundText ("<?xml version=\"1.0\"?> <!entity b \"b\"><Selkor presetName=\"x\"/>") },
        };

        // Of the texts that hide their nesting from a count of the raw text, the two a saved state
        // passed on: a name the framework ends early went to its parser, and a well-formed text
        // was read into a tree 60,000 levels deep.
        for (const auto& hidden : hostileXmlTexts())
            if (juce::String (hidden.name).startsWith ("a name the framework ends early")
                || juce::String (hidden.name).startsWith ("a comment holding a quote"))
                blocks.push_back ({ hidden.name, blockAroundText (hidden.text.c_str()) });

        return blocks;
    }

    /** The value a state may hold that spells a declaration; written escaped, it must load. */
    inline const char* declarationLookingValue() { return "<!ENTITY a \"&a;\"> <!DOCTYPE Selkor>"; }

    /** A minimal state whose presetName holds declarationLookingValue(), written by the program. */
    inline juce::MemoryBlock stateBlockWithDeclarationLookingValue()
    {
        juce::ValueTree tree (selkor::stateType);
        tree.setProperty ("presetName", juce::String (declarationLookingValue()), nullptr);
        juce::MemoryBlock block;
        selkor::stateblock::write (tree, block);
        return block;
    }
}
