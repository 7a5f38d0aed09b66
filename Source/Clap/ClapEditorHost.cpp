/*
 * Puts a JUCE editor into an X11 window that a CLAP host owns, and translates sizes between the
 * two. create builds an EditorWindow around the processor's editor, setParent attaches it to the
 * host's window, and destroy, which the destructor also runs, takes it down. The host counts in
 * scaled pixels and the editor in unscaled ones, so sizes are divided by the scale on the way in
 * and multiplied on the way out. A resize that starts in the editor becomes a request to the host,
 * and resizingForHost keeps the host's own resizes from coming back as requests.
 */
#include "Clap/ClapEditorHost.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace selkor::clap
{
    /** The desktop window put into the host's window: it holds the editor and keeps the
        editor's size (after its scale) as its own. */
    class ClapEditorHost::EditorWindow final : public juce::Component,
                                               private juce::ComponentListener
    {
    public:
        EditorWindow (juce::AudioProcessor& processor, std::function<void (int, int)> onEditorResizedIn)
            : onEditorResized (std::move (onEditorResizedIn)),
              editor (processor.createEditorIfNeeded())
        {
            setOpaque (true);

            // create looks at getEditor afterwards and drops a window without an editor, so the
            // other methods may use the editor unchecked.
            if (editor == nullptr)
                return;

            addAndMakeVisible (*editor);
            editor->setTopLeftPosition (0, 0);
            editor->addComponentListener (this);
            followEditorSize();
        }

        ~EditorWindow() override
        {
            if (editor != nullptr)
            {
                // The listener goes first, so that no callback arrives while the editor is being
                // deleted. Open menus may refer to its components and are closed before it too.
                editor->removeComponentListener (this);
                juce::PopupMenu::dismissAllActiveMenus();
            }

            editor.reset();
        }

        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

        /** The size the host sees: the editor's bounds after its scale. */
        juce::Rectangle<int> getScaledEditorBounds() const
        {
            // The scale is a transform, which these bounds include and the editor's getWidth does
            // not: 400 wide at scale 1.5 gives 600.
            return editor != nullptr ? editor->getBoundsInParent() : juce::Rectangle<int>();
        }

        float getScale() const noexcept { return scale; }

        void setScale (float newScale)
        {
            scale = newScale;
            // Editor resizes during this call are ignored by componentMovedOrResized, so the
            // window's size is updated by hand below.
            const juce::ScopedValueSetter<bool> hostIsResizing (resizingForHost, true);
            editor->setScaleFactor (scale);
            followEditorSize();
        }

        /** A size the host chose, in scaled pixels. */
        void setSizeFromHost (int width, int height)
        {
            const juce::ScopedValueSetter<bool> hostIsResizing (resizingForHost, true);
            // At scale 1.5, a host width of 900 makes the editor 600 wide.
            editor->setSize (juce::roundToInt ((float) width / scale), juce::roundToInt ((float) height / scale));
            followEditorSize();
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
        }

    private:
        void followEditorSize()
        {
            // At least 1 by 1, because X11 does not allow a window with an empty side.
            setSize (juce::jmax (1, getScaledEditorBounds().getWidth()), juce::jmax (1, getScaledEditorBounds().getHeight()));
        }

        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (! wasResized || resizingForHost)
                return;

            followEditorSize();

            if (onEditorResized != nullptr)
                onEditorResized (getWidth(), getHeight());
        }

        std::function<void (int, int)> onEditorResized;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        float scale = 1.0f;
        bool resizingForHost = false;
    };

    ClapEditorHost::ClapEditorHost (juce::AudioProcessor& processorToShow, const Host& hostToUse)
        : processor (processorToShow), host (hostToUse)
    {
    }

    ClapEditorHost::~ClapEditorHost()
    {
        destroy();
    }

    bool ClapEditorHost::isApiSupported (const char* api, bool isFloating) noexcept
    {
        return api != nullptr && std::strcmp (api, windowApiX11) == 0 && ! isFloating;
    }

    bool ClapEditorHost::create()
    {
        // Refuses a second editor until destroy has removed the first.
        if (window != nullptr || ! processor.hasEditor())
            return false;

        // The callback may capture this, because the window belongs to this object and the
        // destructor removes it.
        window = std::make_unique<EditorWindow> (processor, [this] (int width, int height) { askHostToResize (width, height); });

        if (window->getEditor() == nullptr)
        {
            window.reset();
            return false;
        }

        return true;
    }

    void ClapEditorHost::destroy()
    {
        window.reset();
    }

    bool ClapEditorHost::setScale (double scale)
    {
        // Later calls divide by the scale, so zero, negative, infinite and NaN values are turned
        // away here.
        if (window == nullptr || ! std::isfinite (scale) || scale <= 0.0)
            return false;

        window->setScale ((float) scale);
        return true;
    }

    bool ClapEditorHost::getSize (std::uint32_t& width, std::uint32_t& height) const
    {
        if (window == nullptr)
            return false;

        width = (std::uint32_t) window->getWidth();
        height = (std::uint32_t) window->getHeight();
        return true;
    }

    bool ClapEditorHost::canResize() const
    {
        return window != nullptr && window->getEditor()->isResizable();
    }

    bool ClapEditorHost::getResizeHints (GuiResizeHints& hints) const
    {
        if (! canResize())
            return false;

        hints = {};
        hints.canResizeHorizontally = true;
        hints.canResizeVertically = true;

        if (auto* constrainer = window->getEditor()->getConstrainer())
        {
            // Equal minimum and maximum leave no room in that direction, so it is reported as
            // fixed.
            hints.canResizeHorizontally = constrainer->getMinimumWidth() != constrainer->getMaximumWidth();
            hints.canResizeVertically = constrainer->getMinimumHeight() != constrainer->getMaximumHeight();

            if (const auto ratio = constrainer->getFixedAspectRatio(); ratio > 0.0)
            {
                hints.preserveAspectRatio = true;
                // Turns the ratio into whole numbers with four decimals: 16:9 becomes 17778 to
                // 10000.
                hints.aspectRatioWidth = (std::uint32_t) juce::roundToInt (ratio * 10000.0);
                hints.aspectRatioHeight = 10000;
            }
        }

        return true;
    }

    bool ClapEditorHost::adjustSize (std::uint32_t& width, std::uint32_t& height) const
    {
        if (! canResize())
            return false;

        const auto scale = window->getScale();
        auto* editor = window->getEditor();
        auto bounds = juce::Rectangle<int> (juce::roundToInt ((float) width / scale), juce::roundToInt ((float) height / scale));

        if (auto* constrainer = editor->getConstrainer())
        {
            // Half the integer range leaves the constrainer room to add positions and sizes
            // without overflow.
            auto limits = juce::Rectangle<int> (0, 0, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
            // The last two flags mark the right and bottom edges as the ones being dragged, so the
            // constrainer corrects width and height and keeps the top left corner.
            constrainer->checkBounds (bounds, editor->getLocalBounds(), limits, false, false, true, true);
        }

        // Rounding both ways can shift the answer by a pixel: at scale 1.5, 901 becomes 601 in the
        // editor and 902 on return.
        width = (std::uint32_t) juce::jmax (1, juce::roundToInt ((float) bounds.getWidth() * scale));
        height = (std::uint32_t) juce::jmax (1, juce::roundToInt ((float) bounds.getHeight() * scale));
        return true;
    }

    bool ClapEditorHost::setSize (std::uint32_t width, std::uint32_t height)
    {
        if (! canResize())
            return false;

        // Adjusted here as well, so a size that the host did not pass through adjustSize first
        // still meets the editor's limits.
        auto adjustedWidth = width, adjustedHeight = height;
        adjustSize (adjustedWidth, adjustedHeight);
        window->setSizeFromHost ((int) adjustedWidth, (int) adjustedHeight);
        return true;
    }

    bool ClapEditorHost::setParent (const Window& parent)
    {
        // Zero is the X11 value for no window, so there would be nothing to embed into.
        if (window == nullptr || parent.api == nullptr || std::strcmp (parent.api, windowApiX11) != 0 || parent.x11 == 0)
            return false;

        // Shown as soon as it is embedded, as the framework's own clients do; show() and
        // hide() then switch it.
        window->setVisible (true);
        // No style flags, so the window gets no title bar or border of its own, and the host's
        // window becomes its native parent.
        window->addToDesktop (0, (void*) parent.x11);
        return window->isOnDesktop();
    }

    bool ClapEditorHost::show()
    {
        if (window == nullptr)
            return false;

        window->setVisible (true);
        return true;
    }

    bool ClapEditorHost::hide()
    {
        if (window == nullptr)
            return false;

        window->setVisible (false);
        return true;
    }

    void ClapEditorHost::askHostToResize (int width, int height)
    {
        if (host.getExtension == nullptr)
            return;

        // The table is looked up for each request, and a host without the extension or the
        // function is simply not asked.
        if (auto* gui = static_cast<const HostGui*> (host.getExtension (&host, extGui)))
            if (gui->requestResize != nullptr)
                gui->requestResize (&host, (std::uint32_t) width, (std::uint32_t) height);
    }
}
