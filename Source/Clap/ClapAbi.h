/*
 * Lays out the C structures, constants and id strings through which a CLAP host and this plug-in
 * talk across a binary boundary. Control starts at PluginEntry, whose getFactory yields a
 * PluginFactory, which describes plug-ins and creates Plugin tables. From there each side finds
 * the other's optional tables by passing an extension id to getExtension and casting the untyped
 * result to the struct that belongs to that id. A process call hands over audio buffers, transport
 * and event lists, and events are told apart by the space id and type in their leading
 * EventHeader. Host and Plugin functions receive their own table as first argument, which leads
 * back to the instance through hostData or pluginData.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/** Our own declarations of the part of the CLAP plug-in ABI that Selkor serves or calls.

    ABI version described: CLAP 1.2 (checked field by field against the public CLAP 1.2.x
    documentation; the descriptor announces 1.2.7). Only what Selkor uses is declared. Names
    follow this project's style, but the order, types and sizes of every field, every id
    string and every constant are those of the C ABI: real hosts read these structures
    directly, so nothing here may be reordered. The size checks at the end guard the
    64-bit layouts.

    Every function pointer below is called with the C calling convention, which on the
    platforms we build for is the same as that of a plain C++ function. */
namespace selkor::clap
{
    using Id = std::uint32_t;
    // All bits set, so that it stays apart from ordinary ids. It marks an id field without a
    // value, such as AudioPortInfo::inPlacePair for a port without a partner.
    inline constexpr Id invalidId = 0xffffffffu;

    // These capacities include the terminating null. They also fix offsets: another nameSize would
    // move every field behind the name in AudioPortInfo and ParamInfo.
    inline constexpr std::size_t nameSize = 256;
    inline constexpr std::size_t pathSize = 1024;

    // Takes 12 bytes with 4-byte alignment, so a pointer that follows it in Host, PluginDescriptor
    // or PluginEntry starts at offset 16, after 4 bytes of padding.
    struct Version
    {
        std::uint32_t major, minor, revision;
    };

    /** The version this plug-in announces in its entry and descriptor. */
    inline constexpr Version pluginAbiVersion { 1, 2, 7 };

    /** Hosts and plug-ins interoperate while the major version is at least 1. */
    constexpr bool isCompatible (Version v) noexcept { return v.major >= 1; }

    //==============================================================================
    struct Host
    {
        Version clapVersion;
        // Belongs to the host, which finds its own instance through it. The plug-in passes the
        // Host pointer back and leaves this field alone.
        void* hostData;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        // Returns null when the host does not offer the extension. The compiler cannot check the
        // cast of the result, so the struct must be the one that matches the id.
        const void* (*getExtension) (const Host*, const char* extensionId);
        void (*requestRestart) (const Host*);
        void (*requestProcess) (const Host*);
        // The host answers with a later call to Plugin::onMainThread, which is how work gets from
        // another thread to the main thread.
        void (*requestCallback) (const Host*);
    };

    //==============================================================================
    // Events
    struct EventHeader
    {
        // The header is the first member of each event, so a pointer to it can be cast to the
        // whole event. For an EventNote this size is 40, not the 16 of the header alone, because a
        // list that copies events needs the full length.
        std::uint32_t size;     // of the whole event, header included
        std::uint32_t time;     // sample offset in the block
        // A type number has a meaning only within its space, so compare this with coreEventSpaceId
        // before looking at type.
        std::uint16_t spaceId;
        std::uint16_t type;
        std::uint32_t flags;
    };

    inline constexpr std::uint16_t coreEventSpaceId = 0;

    enum EventFlags : std::uint32_t
    {
        eventIsLive     = 1u << 0,
        eventDontRecord = 1u << 1
    };

    // The type decides which struct a header pointer may be cast to. Values 0 to 3 share
    // EventNote, and 7 and 8 share EventParamGesture. Note expression, parameter modulation and
    // MIDI 2 have a number but no struct in this header.
    enum EventType : std::uint16_t
    {
        eventNoteOn              = 0,
        eventNoteOff             = 1,
        eventNoteChoke           = 2,
        eventNoteEnd             = 3,
        eventNoteExpression      = 4,
        eventParamValue          = 5,
        eventParamMod            = 6,
        eventParamGestureBegin   = 7,
        eventParamGestureEnd     = 8,
        eventTransport           = 9,
        eventMidi                = 10,
        eventMidiSysex           = 11,
        eventMidi2               = 12
    };

    /** Note on, off, choke and end. -1 in port, channel or key is a wildcard. */
    struct EventNote
    {
        EventHeader header;
        // -1 when the sender gives no note id; the note is then matched by port, channel and key.
        std::int32_t noteId;
        std::int16_t portIndex;
        std::int16_t channel;   // 0..15
        std::int16_t key;       // 0..127
        // Normalised, unlike MIDI: a MIDI velocity of 64 becomes 64 / 127, about 0.504. The key
        // ends at offset 26, so 6 bytes of padding put this double at 32.
        double velocity;        // 0..1
    };

    struct EventParamValue
    {
        EventHeader header;
        Id paramId;
        // The pointer the plug-in gave in ParamInfo::cookie, or null, so a lookup by paramId must
        // remain possible.
        void* cookie;
        std::int32_t noteId;
        std::int16_t portIndex;
        std::int16_t channel;
        std::int16_t key;
        // A plain value between the parameter's minValue and maxValue, not a 0..1 fraction: for a
        // range of 20 to 220 the middle is 120.
        double value;
    };

    // Serves both gesture types, so only header.type tells the begin from the end. Value events of
    // one user edit belong between the two.
    struct EventParamGesture
    {
        EventHeader header;
        Id paramId;
    };

    using BeatTime = std::int64_t;
    using SecTime = std::int64_t;
    // Times are fixed-point integers with 31 fractional bits. Divide a BeatTime by this to get
    // beats: 3221225472 is 1.5 beats.
    inline constexpr double beatTimeFactor = (double) (1LL << 31);
    // The same scale for seconds: half a second is stored as 1073741824.
    inline constexpr double secTimeFactor = (double) (1LL << 31);

    // The first four bits say which groups of EventTransport fields hold usable values, so test
    // the matching bit before reading tempo, positions or time signature. The other bits report
    // the state of the transport itself.
    enum TransportFlags : std::uint32_t
    {
        transportHasTempo           = 1u << 0,
        transportHasBeatsTimeline   = 1u << 1,
        transportHasSecondsTimeline = 1u << 2,
        transportHasTimeSignature   = 1u << 3,
        transportIsPlaying          = 1u << 4,
        transportIsRecording        = 1u << 5,
        transportIsLoopActive       = 1u << 6,
        transportIsWithinPreRoll    = 1u << 7
    };

    // Used in two ways: through Process::transport for the start of a block, and as an event in
    // the input list for a change inside the block.
    struct EventTransport
    {
        EventHeader header;
        std::uint32_t flags;
        BeatTime songPosBeats;
        SecTime songPosSeconds;
        double tempo;           // beats per minute
        // With a tempo of 120 and an increment of 0.001, the tempo 500 samples later is 120.5.
        double tempoIncrement;  // per sample, until the next transport event
        BeatTime loopStartBeats;
        BeatTime loopEndBeats;
        SecTime loopStartSeconds;
        SecTime loopEndSeconds;
        // Start of the current bar, so songPosBeats minus barStart is the place within the bar. In
        // 4/4 at beat 9.5, barStart is 8, barNumber is 2 and the difference is 1.5 beats, once
        // both are divided by beatTimeFactor.
        BeatTime barStart;
        std::int32_t barNumber; // the bar at song position 0 is bar 0
        std::uint16_t timeSignatureNumerator;
        std::uint16_t timeSignatureDenominator;
    };

    struct EventMidi
    {
        EventHeader header;
        std::uint16_t portIndex;
        // A status byte and up to two data bytes. They end at offset 21, and the header's 4-byte
        // alignment rounds the struct up to 24.
        std::uint8_t data[3];
    };

    /** The buffer lives only for the process call (input) or the push call (output). */
    struct EventMidiSysex
    {
        EventHeader header;
        std::uint16_t portIndex;
        // Copying the struct copies this pointer and not the bytes, so a message kept beyond the
        // call needs its own copy of the data.
        const std::uint8_t* buffer;
        std::uint32_t size;
    };

    /** Delivered sorted by time. */
    struct InputEvents
    {
        void* context;
        std::uint32_t (*size) (const InputEvents*);
        // Takes an index from 0 to size() - 1. The event stays the property of the list, so read
        // it during the call and do not keep the pointer.
        const EventHeader* (*get) (const InputEvents*, std::uint32_t index);
    };

    /** Events must be pushed in time order; the list copies them. */
    struct OutputEvents
    {
        void* context;
        // False means that the event was not stored. A note-off refused here would leave its note
        // sounding unless it is sent again.
        bool (*tryPush) (const OutputEvents*, const EventHeader*);
    };

    //==============================================================================
    // Processing
    struct AudioBuffer
    {
        // Indexed by channel and then by sample: data32[1][0] is the first sample of the second
        // channel. The 32-bit and 64-bit pointers are alternatives for the sample format in use.
        float** data32;
        double** data64;
        std::uint32_t channelCount;
        std::uint32_t latency;
        // Bit c says that channel c holds one repeated value for the whole block: a mask of 2
        // marks just the second channel. It is a hint, and the samples must still be written.
        std::uint64_t constantMask;
    };

    using ProcessStatus = std::int32_t;

    // Tells the host whether process has to be called again. After processSleep the host may stop
    // calling until something new arrives, so it does not suit a plug-in that still has events of
    // its own to send.
    enum : ProcessStatus
    {
        processError               = 0,
        processContinue            = 1,
        processContinueIfNotQuiet  = 2,
        processTail                = 3,
        processSleep               = 4
    };

    struct Process
    {
        // A running sample count for the steady clock, or -1 when the host has none. It is
        // separate from the song position, which can jump or loop.
        std::int64_t steadyTime;
        // Stays within the limits given to Plugin::activate, so working memory can be sized there.
        // Event times in the block count from 0 and lie below it.
        std::uint32_t framesCount;
        const EventTransport* transport;    // may be null (free running)
        // An array of audioInputsCount entries in the order of the input ports that
        // PluginAudioPorts reports; audioOutputs does the same for the outputs.
        const AudioBuffer* audioInputs;
        AudioBuffer* audioOutputs;
        std::uint32_t audioInputsCount;
        std::uint32_t audioOutputsCount;
        const InputEvents* inEvents;
        const OutputEvents* outEvents;
    };

    //==============================================================================
    // The plug-in, its descriptor, factory and entry
    struct PluginDescriptor
    {
        Version clapVersion;
        // Hosts save this text in projects and pass it to createPlugin, so changing it cuts
        // existing projects off from the plug-in. The host reads it through the pointer, which
        // must therefore stay valid.
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manualUrl;
        const char* supportUrl;
        const char* version;
        const char* description;
        const char* const* features;    // null-terminated
    };

    // The calls nest: init comes first, then activate, startProcessing and any number of process
    // calls, and stopProcessing, deactivate and destroy undo them in reverse order.
    struct Plugin
    {
        const PluginDescriptor* descriptor;
        void* pluginData;
        bool (*init) (const Plugin*);
        void (*destroy) (const Plugin*);
        // Sample rate and block limits hold until deactivate, which makes this the place to
        // allocate what process needs.
        bool (*activate) (const Plugin*, double sampleRate, std::uint32_t minFramesCount, std::uint32_t maxFramesCount);
        void (*deactivate) (const Plugin*);
        bool (*startProcessing) (const Plugin*);
        void (*stopProcessing) (const Plugin*);
        void (*reset) (const Plugin*);
        ProcessStatus (*process) (const Plugin*, const Process*);
        const void* (*getExtension) (const Plugin*, const char* extensionId);
        void (*onMainThread) (const Plugin*);
    };

    // Arrives as text in PluginEntry::getFactory. It has to be compared by content, since the
    // host's pointer is a different one.
    inline constexpr const char* pluginFactoryId = "clap.plugin-factory";

    struct PluginFactory
    {
        std::uint32_t (*getPluginCount) (const PluginFactory*);
        const PluginDescriptor* (*getPluginDescriptor) (const PluginFactory*, std::uint32_t index);
        // The Host pointer has to be kept for the life of the instance, but its functions may not
        // be called before Plugin::init. An unknown id gives null.
        const Plugin* (*createPlugin) (const PluginFactory*, const Host*, const char* pluginId);
    };

    /** The type of the exported symbol "clap_entry". */
    struct PluginEntry
    {
        Version clapVersion;
        bool (*init) (const char* pluginPath);
        void (*deinit)();
        const void* (*getFactory) (const char* factoryId);
    };

    // An entry for PluginDescriptor::features, by which hosts sort plug-ins. That array needs a
    // null pointer after its last entry.
    inline constexpr const char* featureNoteEffect = "note-effect";

    //==============================================================================
    // Extensions: ids
    inline constexpr const char* extAudioPorts        = "clap.audio-ports";
    inline constexpr const char* extNotePorts         = "clap.note-ports";
    inline constexpr const char* extParams            = "clap.params";
    inline constexpr const char* extState             = "clap.state";
    inline constexpr const char* extGui               = "clap.gui";
    inline constexpr const char* extLatency           = "clap.latency";
    inline constexpr const char* extRender            = "clap.render";
    inline constexpr const char* extTimerSupport      = "clap.timer-support";
    inline constexpr const char* extPosixFdSupport    = "clap.posix-fd-support";
    // The suffix is part of the id, so a host that knows only one of the two texts returns null
    // for the other.
    inline constexpr const char* extTransportControl  = "clap.transport-control/2";
    inline constexpr const char* extTransportControl1 = "clap.transport-control/1";

    //==============================================================================
    // "clap.audio-ports"
    enum AudioPortFlags : std::uint32_t
    {
        audioPortIsMain = 1u << 0
    };

    // The type must agree with AudioPortInfo::channelCount: 1 for mono and 2 for stereo.
    inline constexpr const char* portMono = "mono";
    inline constexpr const char* portStereo = "stereo";

    struct AudioPortInfo
    {
        Id id;
        char name[nameSize];
        std::uint32_t flags;
        std::uint32_t channelCount;
        const char* portType;   // null when none of the known kinds
        // The id of a port in the opposite direction that may share its buffers with this one, or
        // invalidId when there is none.
        Id inPlacePair;
    };

    struct PluginAudioPorts
    {
        // Inputs and outputs are counted apart, so an index for get is valid only together with
        // the same isInput.
        std::uint32_t (*count) (const Plugin*, bool isInput);
        bool (*get) (const Plugin*, std::uint32_t index, bool isInput, AudioPortInfo*);
    };

    //==============================================================================
    // "clap.note-ports"
    enum NoteDialect : std::uint32_t
    {
        noteDialectClap    = 1u << 0,
        noteDialectMidi    = 1u << 1,
        noteDialectMidiMpe = 1u << 2,
        noteDialectMidi2   = 1u << 3
    };

    struct NotePortInfo
    {
        Id id;
        // A combination of NoteDialect bits, whereas preferredDialect holds exactly one of them.
        // CLAP and MIDI together give 3, and a preference for MIDI is 2.
        std::uint32_t supportedDialects;
        std::uint32_t preferredDialect;
        char name[nameSize];
    };

    struct PluginNotePorts
    {
        std::uint32_t (*count) (const Plugin*, bool isInput);
        bool (*get) (const Plugin*, std::uint32_t index, bool isInput, NotePortInfo*);
    };

    struct HostNotePorts
    {
        std::uint32_t (*supportedDialects) (const Host*);
        void (*rescan) (const Host*, std::uint32_t flags);
    };

    //==============================================================================
    // "clap.params"
    enum ParamInfoFlags : std::uint32_t
    {
        paramIsStepped                 = 1u << 0,
        paramIsPeriodic                = 1u << 1,
        paramIsHidden                  = 1u << 2,
        paramIsReadonly                = 1u << 3,
        paramIsBypass                  = 1u << 4,
        paramIsAutomatable             = 1u << 5,
        paramIsAutomatablePerNoteId    = 1u << 6,
        paramIsAutomatablePerKey       = 1u << 7,
        paramIsAutomatablePerChannel   = 1u << 8,
        paramIsAutomatablePerPort      = 1u << 9,
        paramIsModulatable             = 1u << 10,
        paramIsModulatablePerNoteId    = 1u << 11,
        paramIsModulatablePerKey       = 1u << 12,
        paramIsModulatablePerChannel   = 1u << 13,
        paramIsModulatablePerPort      = 1u << 14,
        // Asks for changes of this parameter to arrive through process, where they have a place in
        // time, and not through flush.
        paramRequiresProcess           = 1u << 15,
        // Goes together with paramIsStepped, since the choices are whole numbers.
        paramIsEnum                    = 1u << 16
    };

    struct ParamInfo
    {
        // Automation and saved mappings refer to this id, so it must stay the same between
        // versions of the plug-in, while the index passed to getInfo may change.
        Id id;
        std::uint32_t flags;
        // Comes back in EventParamValue::cookie, so that the plug-in can reach its parameter
        // without a search.
        void* cookie;
        char name[nameSize];
        char module[pathSize];  // "/"-separated path of groups
        double minValue;
        double maxValue;
        double defaultValue;
    };

    struct PluginParams
    {
        std::uint32_t (*count) (const Plugin*);
        bool (*getInfo) (const Plugin*, std::uint32_t paramIndex, ParamInfo*);
        bool (*getValue) (const Plugin*, Id, double* value);
        // The capacity includes the terminating null: with 8, at most 7 bytes of text fit.
        bool (*valueToText) (const Plugin*, Id, double value, char* buffer, std::uint32_t capacity);
        bool (*textToValue) (const Plugin*, Id, const char* text, double* value);
        // Carries parameter events while process is not running. The two never run at the same
        // time, so they can share the code that handles events.
        void (*flush) (const Plugin*, const InputEvents*, const OutputEvents*);
    };

    // The flags can be combined. paramRescanAll covers changes such as added or removed parameters
    // and needs a deactivated plug-in.
    enum ParamRescanFlags : std::uint32_t
    {
        paramRescanValues = 1u << 0,
        paramRescanText   = 1u << 1,
        paramRescanInfo   = 1u << 2,
        paramRescanAll    = 1u << 3
    };

    struct HostParams
    {
        void (*rescan) (const Host*, std::uint32_t flags);
        void (*clear) (const Host*, Id, std::uint32_t flags);
        void (*requestFlush) (const Host*);
    };

    //==============================================================================
    // "clap.state"
    /** read returns the bytes read, 0 at the end, -1 on error. */
    struct InputStream
    {
        void* context;
        // May deliver less than was asked for, so a reader has to loop: 1000 bytes can arrive as
        // 600, then 400, then 0 for the end.
        std::int64_t (*read) (const InputStream*, void* buffer, std::uint64_t size);
    };

    /** write returns the bytes written, -1 on error. */
    struct OutputStream
    {
        void* context;
        // May take only part of the buffer, so a writer goes on from the returned count until all
        // bytes are written.
        std::int64_t (*write) (const OutputStream*, const void* buffer, std::uint64_t size);
    };

    struct PluginState
    {
        bool (*save) (const Plugin*, const OutputStream*);
        bool (*load) (const Plugin*, const InputStream*);
    };

    struct HostState
    {
        // For changes to the saved state that the host cannot see by itself, so that it offers to
        // save the project.
        void (*markDirty) (const Host*);
    };

    //==============================================================================
    // "clap.render"
    enum RenderMode : std::int32_t
    {
        renderRealtime = 0,
        renderOffline = 1
    };

    struct PluginRender
    {
        bool (*hasHardRealtimeRequirement) (const Plugin*);
        bool (*set) (const Plugin*, std::int32_t mode);   // one of RenderMode
    };

    //==============================================================================
    // "clap.latency"
    struct PluginLatency
    {
        std::uint32_t (*get) (const Plugin*);
    };

    struct HostLatency
    {
        // Latency may change only during activation, so an active plug-in first asks for a restart
        // through Host::requestRestart.
        void (*changed) (const Host*);
    };

    //==============================================================================
    // "clap.gui"
    inline constexpr const char* windowApiX11 = "x11";

    struct Window
    {
        const char* api;
        // The api text decides which member may be read. The members share the same 8 bytes behind
        // the api pointer, which gives the size of 16 checked below.
        union
        {
            void* cocoa;
            unsigned long x11;
            void* win32;
            void* ptr;
        };
    };

    struct GuiResizeHints
    {
        bool canResizeHorizontally;
        bool canResizeVertically;
        bool preserveAspectRatio;
        // Width and height form a ratio that counts only with preserveAspectRatio: 16 and 9 mean
        // 16:9, not pixels.
        std::uint32_t aspectRatioWidth;
        std::uint32_t aspectRatioHeight;
    };

    // create comes before the calls that work on a window, and destroy ends its use. setParent
    // embeds a window, while setTransient belongs to a floating one.
    struct PluginGui
    {
        bool (*isApiSupported) (const Plugin*, const char* api, bool isFloating);
        bool (*getPreferredApi) (const Plugin*, const char** api, bool* isFloating);
        bool (*create) (const Plugin*, const char* api, bool isFloating);
        void (*destroy) (const Plugin*);
        bool (*setScale) (const Plugin*, double scale);
        bool (*getSize) (const Plugin*, std::uint32_t* width, std::uint32_t* height);
        bool (*canResize) (const Plugin*);
        bool (*getResizeHints) (const Plugin*, GuiResizeHints*);
        // Replaces the proposed size with the nearest usable one and leaves the window as it is;
        // setSize is what applies a size.
        bool (*adjustSize) (const Plugin*, std::uint32_t* width, std::uint32_t* height);
        bool (*setSize) (const Plugin*, std::uint32_t width, std::uint32_t height);
        bool (*setParent) (const Plugin*, const Window*);
        bool (*setTransient) (const Plugin*, const Window*);
        void (*suggestTitle) (const Plugin*, const char* title);
        bool (*show) (const Plugin*);
        bool (*hide) (const Plugin*);
    };

    struct HostGui
    {
        void (*resizeHintsChanged) (const Host*);
        // True means that the request was accepted, which can be before the host's window has its
        // new size.
        bool (*requestResize) (const Host*, std::uint32_t width, std::uint32_t height);
        bool (*requestShow) (const Host*);
        bool (*requestHide) (const Host*);
        void (*closed) (const Host*, bool wasDestroyed);
    };

    //==============================================================================
    // "clap.timer-support"
    struct PluginTimerSupport
    {
        void (*onTimer) (const Plugin*, Id timerId);
    };

    struct HostTimerSupport
    {
        // The host writes the new id to timerId. That id arrives in PluginTimerSupport::onTimer
        // and is needed again for unregisterTimer.
        bool (*registerTimer) (const Host*, std::uint32_t periodMs, Id* timerId);
        bool (*unregisterTimer) (const Host*, Id timerId);
    };

    //==============================================================================
    // "clap.posix-fd-support"
    enum PosixFdFlags : std::uint32_t
    {
        posixFdRead  = 1u << 0,
        posixFdWrite = 1u << 1,
        posixFdError = 1u << 2
    };

    struct PluginPosixFdSupport
    {
        void (*onFd) (const Plugin*, int fd, std::uint32_t flags);
    };

    struct HostPosixFdSupport
    {
        // The flags choose which PosixFdFlags events lead to PluginPosixFdSupport::onFd.
        // Unregister the descriptor before closing it, because the system may give its number to
        // another file.
        bool (*registerFd) (const Host*, int fd, std::uint32_t flags);
        bool (*modifyFd) (const Host*, int fd, std::uint32_t flags);
        bool (*unregisterFd) (const Host*, int fd);
    };

    //==============================================================================
    // "clap.transport-control/1" and "/2". Version 2 only appends operations, so both
    // start with the same four requests; only those are declared.
    struct HostTransportControl
    {
        void (*requestStart) (const Host*);
        void (*requestStop) (const Host*);
        void (*requestContinue) (const Host*);
        void (*requestPause) (const Host*);
    };

    //==============================================================================
    // Layout checks for 64-bit targets, from the sizes and offsets the C ABI gives.
    static_assert (sizeof (void*) == 8, "the layouts below are checked for 64-bit targets only");
    static_assert (sizeof (Version) == 12);
    // Traced: 12 bytes of version and 4 of padding, then five pointers from 16 to 56, then four
    // functions up to 88.
    static_assert (sizeof (Host) == 88 && offsetof (Host, getExtension) == 56);
    static_assert (sizeof (EventHeader) == 16 && offsetof (EventHeader, type) == 10);
    static_assert (sizeof (EventNote) == 40 && offsetof (EventNote, key) == 24 && offsetof (EventNote, velocity) == 32);
    static_assert (sizeof (EventParamValue) == 56 && offsetof (EventParamValue, cookie) == 24
                   && offsetof (EventParamValue, noteId) == 32 && offsetof (EventParamValue, value) == 48);
    static_assert (sizeof (EventParamGesture) == 20);
    static_assert (sizeof (EventTransport) == 104 && offsetof (EventTransport, songPosBeats) == 24
                   && offsetof (EventTransport, loopStartBeats) == 56 && offsetof (EventTransport, barStart) == 88
                   && offsetof (EventTransport, barNumber) == 96 && offsetof (EventTransport, timeSignatureNumerator) == 100);
    static_assert (sizeof (EventMidi) == 24 && offsetof (EventMidi, data) == 18);
    // Pointer alignment moves buffer from 18 to 24. The size ends at 36, and 4 bytes of tail
    // padding make 40.
    static_assert (sizeof (EventMidiSysex) == 40 && offsetof (EventMidiSysex, buffer) == 24 && offsetof (EventMidiSysex, size) == 32);
    static_assert (sizeof (AudioBuffer) == 32);
    static_assert (sizeof (Process) == 64 && offsetof (Process, audioInputsCount) == 40 && offsetof (Process, inEvents) == 48);
    static_assert (sizeof (PluginDescriptor) == 88 && offsetof (PluginDescriptor, id) == 16);
    static_assert (sizeof (Plugin) == 96 && offsetof (Plugin, process) == 72);
    static_assert (sizeof (PluginEntry) == 40 && offsetof (PluginEntry, init) == 16);
    // The id and the name fill 4 + 256 = 260 bytes. The channel count ends at 268, so the portType
    // pointer moves to 272.
    static_assert (sizeof (AudioPortInfo) == 288 && offsetof (AudioPortInfo, flags) == 260 && offsetof (AudioPortInfo, portType) == 272);
    static_assert (sizeof (NotePortInfo) == 268 && offsetof (NotePortInfo, name) == 12);
    // The name runs from 16 to 272 and the module path from 272 to 1296, followed by three doubles
    // up to 1320.
    static_assert (sizeof (ParamInfo) == 1320 && offsetof (ParamInfo, cookie) == 8 && offsetof (ParamInfo, module) == 272
                   && offsetof (ParamInfo, minValue) == 1296);
    static_assert (sizeof (Window) == 16);
    static_assert (sizeof (GuiResizeHints) == 12 && offsetof (GuiResizeHints, aspectRatioWidth) == 4);
    // Counts the functions only; two entries of the same size that changed places would still
    // pass, so their order has to be kept by hand.
    static_assert (sizeof (PluginGui) == 15 * sizeof (void*));
    static_assert (sizeof (PluginRender) == 2 * sizeof (void*));
}
