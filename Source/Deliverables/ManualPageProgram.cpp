// selkor-manual-page: the manual panel's page process. One WebKitGTK view in a GtkPlug, which
// the panel embeds in its own window (XEmbed); it is driven over the socket that the panel puts on
// its standard input and output, in the lines of Gui/Manual/ManualPageMessages.h. It runs GTK in a process
// of its own so that no host process ever does, and it ends at once when asked to, when its input
// ends, or when the process that started it goes away.
//
//     selkor-manual-page --parent <process id> [--background <RRGGBB>]

#include "Gui/Manual/ManualPageMessages.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <sys/prctl.h>
#include <unistd.h>

namespace
{
    namespace Messages = Gui::ManualPageMessages;

    constexpr int pageInput = STDIN_FILENO;
    constexpr int pageOutput = STDOUT_FILENO;

    // Exit codes: 0 asked to end or input ended, 2 wrong arguments, 3 no display or no GTK,
    // 4 the page's web process ended, 5 a line longer than the protocol allows.
    constexpr int exitBadArguments = 2;
    constexpr int exitNoDisplay = 3;
    constexpr int exitWebProcessGone = 4;
    constexpr int exitLineTooLong = 5;

    struct PageProgram
    {
        WebKitWebView* view = nullptr;
        std::string input;
        std::map<std::uint64_t, WebKitPolicyDecision*> decisions;
        std::uint64_t nextDecision = 1;
    };

    /** Writes the whole line; a panel that is gone ends this process. */
    void pageProgramSend (const Messages::Message& message)
    {
        const auto line = Messages::format (message);
        std::size_t written = 0;

        while (written < line.size())
        {
            const auto n = ::write (pageOutput, line.data() + written, line.size() - written);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                _exit (0);

            written += (std::size_t) n;
        }
    }

    void pageProgramDecide (PageProgram& page, const Messages::Message& message)
    {
        if (message.fields.size() != 2)
            return;

        char* end = nullptr;
        const auto number = std::strtoull (message.fields[0].c_str(), &end, 10);
        const auto found = page.decisions.find (number);

        if (end == nullptr || *end != '\0' || found == page.decisions.end())
            return;

        auto* decision = found->second;
        page.decisions.erase (found);

        if (message.fields[1] == "1")
            webkit_policy_decision_use (decision);
        else
            webkit_policy_decision_ignore (decision);

        g_object_unref (decision);
    }

    void pageProgramHandle (PageProgram& page, const std::string& line)
    {
        Messages::Message message;

        if (! Messages::parse (line, message))
            return;

        if (message.verb == Messages::quit)
            _exit (0);

        if (message.verb == Messages::load && message.fields.size() == 1)
            webkit_web_view_load_uri (page.view, message.fields[0].c_str());
        else if (message.verb == Messages::decide)
            pageProgramDecide (page, message);
    }

    gboolean pageProgramInputReady (gint fd, GIOCondition, gpointer user)
    {
        auto& page = *static_cast<PageProgram*> (user);
        char buffer[65536];
        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return G_SOURCE_CONTINUE;

        // The panel closed its end (or it is gone): nothing is left to show.
        if (n <= 0)
            _exit (0);

        page.input.append (buffer, (std::size_t) n);

        for (auto end = page.input.find ('\n'); end != std::string::npos; end = page.input.find ('\n'))
        {
            const auto line = page.input.substr (0, end);
            page.input.erase (0, end + 1);
            pageProgramHandle (page, line);
        }

        if (page.input.size() > Messages::maximumLineLength)
            _exit (exitLineTooLong);

        return G_SOURCE_CONTINUE;
    }

    gboolean pageProgramDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer user)
    {
        auto& page = *static_cast<PageProgram*> (user);

        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        {
            // What the view cannot show would become a download: refused.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION (decision);

            if (webkit_response_policy_decision_is_mime_type_supported (response))
                webkit_policy_decision_use (decision);
            else
                webkit_policy_decision_ignore (decision);

            return TRUE;
        }

        auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        const auto* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
        const std::string address (uri != nullptr ? uri : "");

        // Nothing opens a window of its own; the panel decides what such a link does.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        {
            webkit_policy_decision_ignore (decision);
            pageProgramSend ({ Messages::newWindow, { address } });
            return TRUE;
        }

        // Every navigation waits for the panel's answer.
        const auto number = page.nextDecision++;
        page.decisions[number] = WEBKIT_POLICY_DECISION (g_object_ref (decision));
        pageProgramSend ({ Messages::navigate, { std::to_string (number), address } });
        return TRUE;
    }

    void pageProgramLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
    {
        if (event != WEBKIT_LOAD_FINISHED)
            return;

        const auto* uri = webkit_web_view_get_uri (view);
        pageProgramSend ({ Messages::loaded, { uri != nullptr ? uri : "" } });
    }

    gboolean pageProgramLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
    {
        // A navigation the panel refused, or one cancelled by the next, is no failure.
        if (error != nullptr && (error->domain == WEBKIT_POLICY_ERROR
                                 || g_error_matches (error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)))
            return FALSE;

        pageProgramSend ({ Messages::failed, { uri != nullptr ? uri : "", error != nullptr ? error->message : "" } });
        return FALSE;
    }

    void pageProgramWebProcessGone (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)
    {
        _exit (exitWebProcessGone);
    }

    void pageProgramPlugGone (GtkWidget*, gpointer)
    {
        _exit (0);
    }

    /** Only the two ends of the panel's socket and the standard error stay open: whatever else
        the starting process held is not this program's. */
    void pageProgramCloseInheritedFiles()
    {
        if (::close_range (3, ~0U, 0) == 0)
            return;

        const auto limit = ::sysconf (_SC_OPEN_MAX);

        for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd)
            ::close ((int) fd);
    }

    bool pageProgramParseColour (const char* text, GdkRGBA& colour)
    {
        char* end = nullptr;
        const auto value = std::strtoul (text, &end, 16);

        if (end == nullptr || *end != '\0' || std::strlen (text) != 6)
            return false;

        colour = { (double) ((value >> 16) & 0xff) / 255.0, (double) ((value >> 8) & 0xff) / 255.0,
                   (double) (value & 0xff) / 255.0, 1.0 };
        return true;
    }
}

int main (int argc, char* argv[])
{
    pageProgramCloseInheritedFiles();

    long parent = 0;
    GdkRGBA background { 1.0, 1.0, 1.0, 1.0 };

    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--parent") == 0)
            parent = std::strtol (argv[i + 1], nullptr, 10);
        else if (std::strcmp (argv[i], "--background") != 0 || ! pageProgramParseColour (argv[i + 1], background))
            return exitBadArguments;
    }

    if (parent <= 0 || argc % 2 == 0)
        return exitBadArguments;

    // Ends with the process that started it, even when that one is killed; and if it has already
    // gone, before anything is shown.
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    if ((long) ::getppid() != parent)
        return 0;

    std::signal (SIGPIPE, SIG_IGN);

    // WebKitGTK embedded in an X window must not pick the Wayland backend.
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (&argc, &argv))
        return exitNoDisplay;

    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras (settings, FALSE);

    // Nothing of the page is kept on disk: no cookies, caches or local storage in the user's home.
    auto* context = webkit_web_context_new_ephemeral();
    auto* viewWidget = webkit_web_view_new_with_context (context);
    PageProgram page;
    page.view = WEBKIT_WEB_VIEW (viewWidget);
    webkit_web_view_set_settings (page.view, settings);
    webkit_web_view_set_background_color (page.view, &background);

    g_signal_connect (page.view, "decide-policy", G_CALLBACK (pageProgramDecidePolicy), &page);
    g_signal_connect (page.view, "load-changed", G_CALLBACK (pageProgramLoadChanged), &page);
    g_signal_connect (page.view, "load-failed", G_CALLBACK (pageProgramLoadFailed), &page);
    g_signal_connect (page.view, "web-process-terminated", G_CALLBACK (pageProgramWebProcessGone), &page);

    auto* plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (plug), viewWidget);
    g_signal_connect (plug, "destroy", G_CALLBACK (pageProgramPlugGone), nullptr);
    gtk_widget_show_all (plug);

    // The plug's "mapped" mark (its _XEMBED_INFO) reaches the server before the panel hears of the
    // window: an embedder that read it still unset would not map the page, and might never hear
    // of the change either.
    gdk_display_sync (gtk_widget_get_display (plug));

    pageProgramSend ({ Messages::window, { std::to_string ((unsigned long) gtk_plug_get_id (GTK_PLUG (plug))) } });

    g_unix_fd_add (pageInput, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), pageProgramInputReady, &page);
    gtk_main();
    return 0;
}
