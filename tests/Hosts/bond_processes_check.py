#!/usr/bin/env python3
"""Bonds across processes: CLAP test hosts (selkor-bond-host) and the standalone program share one
groups folder, each process with a HOME of its own. The saved states name bond "Keys"; the check
reads the states the processes save and the bond's control page itself.

Usage: bond_processes_check.py <selkor-bond-host> <Selkor.clap> <Selkor standalone program>

Every wait polls for a condition under a generous deadline: a member killed outright is evicted
only after the others' 10 s stale threshold and their next 1.8 s check."""

import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ET

HOST, CLAP, STANDALONE = sys.argv[1:4]
DEADLINE_S = 40.0
POLL_S = 0.05

# The control page's layout.
PAGE_BYTES = 4096
SLOTS_AT, SLOT_BYTES, SLOT_COUNT = 0x058, 96, 16
TRANSPORT_AT, CONSOLE_AT, SHARED_AT = 0x658, 0x730, 0x740

VELOCITY = "NOTE:VELOCITY"   # 0 to 100; shared by snapshots (the parameters the Lead shares are not)


class CheckFailed(Exception):
    pass


def wait_for(what, condition, deadline_s=DEADLINE_S):
    """The condition's first true value; fails once the deadline passed without one."""
    end = time.monotonic() + deadline_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise CheckFailed(f"{what}: not within {deadline_s:.0f} s")
        time.sleep(POLL_S)


def expect(condition, what):
    if not condition:
        raise CheckFailed(what)


# ---------------------------------------------------------------------------------------------
# State blocks ("VC2!", the text's length as a little-endian 32-bit number, the XML text, a zero)
# and the standalone program's settings file, whose "filterState" is the block in the framework's
# own base-64 form ("<size>." then 6 bits a character, lowest bits first).

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

# Node names such as "variant:A01" hold a colon, which ElementTree takes for a namespace prefix:
# it is swapped for a mark while the tree is in Python's hands.
NAME_WITH_COLON = re.compile(r"(<\/?|\s)([A-Za-z_][\w.\-]*):([\w.\-]+)(?=[\s=/>])")
COLON_MARK = "__colon__"


def read_block(data):
    expect(data[:4] == b"VC2!", "a state block begins with VC2!")
    (length,) = struct.unpack_from("<I", data, 4)
    text = data[8:8 + length].decode("utf-8")
    return ET.fromstring(NAME_WITH_COLON.sub(lambda m: m.group(1) + m.group(2) + COLON_MARK + m.group(3), text))


def block_bytes(root):
    text = ET.tostring(root, encoding="unicode").replace(COLON_MARK, ":").encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


def juce_base64(data):
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def juce_unbase64(text):
    size, _, encoded = text.partition(".")
    bits = 0
    for i, character in enumerate(encoded):
        bits |= JUCE_BASE64.index(character) << (6 * i)
    size = int(size)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def parameter(root, parameter_id):
    for node in root.iter("PARAM"):
        if node.get("id") == parameter_id:
            return node
    raise CheckFailed(f"no {parameter_id} in the state")


def parameter_value(root, parameter_id):
    return float(parameter(root, parameter_id).get("value"))


def bonded_state(base, group_id, velocity, primary):
    root = ET.fromstring(ET.tostring(base))
    parameter(root, VELOCITY).set("value", str(velocity))
    local = root.find("unifiedLocal")
    if local is None:
        local = ET.SubElement(root, "unifiedLocal")
    local.attrib.update({"groupId": group_id, "groupName": "Keys / rest", "lastSeenRevision": "0",
                         "primary": "1" if primary else "0", "primaryClaim": "1" if primary else "0"})
    return root


def as_console(root):
    local = root.find("unifiedLocal")
    local.attrib.update({"emit": "0", "role": "0"})
    return root


# ---------------------------------------------------------------------------------------------
# The control page, read as a whole and again until a record's sequence counter is even and the
# same twice (a writer changes it before and after it writes).

class Page:
    def __init__(self, data):
        self.data = data

    def u8(self, at):
        return self.data[at]

    def u64(self, at):
        return struct.unpack_from("<Q", self.data, at)[0]

    def members(self):
        found = []
        for slot in range(SLOT_COUNT):
            at = SLOTS_AT + SLOT_BYTES * slot
            tier = self.u8(at + 16)
            if tier == 0:
                continue
            found.append({"slot": slot, "id": self.data[at:at + 16], "tier": tier, "role": self.u8(at + 17) & 7,
                          "flag": self.u8(at + 18) != 0, "pid": struct.unpack_from("<i", self.data, at + 20)[0],
                          "revision": self.u64(at + 32), "console": (self.u8(CONSOLE_AT + slot) & 1) != 0})
        return found

    def member(self, pid):
        return next((m for m in self.members() if m["pid"] == pid), None)

    def transport(self):
        at = TRANSPORT_AT
        return {"sequence": self.u64(at), "playing": self.u8(at + 8) != 0, "bpm": self.u64(at + 0x20) / 1000.0,
                "writer": self.data[at + 0x28:at + 0x38]}

    def shared_writer(self):
        return self.data[SHARED_AT + 16:SHARED_AT + 32] if self.u64(SHARED_AT) != 0 else None


class Bond:
    def __init__(self, groups, group_id):
        self.groups = groups
        self.group_id = group_id
        self.page_file = os.path.join(groups, group_id + ".bus")

    def page(self):
        """The page with steady records, or None while there is none."""
        for _ in range(100):
            try:
                with open(self.page_file, "rb") as f:
                    first = f.read()
                with open(self.page_file, "rb") as f:
                    second = f.read()
            except FileNotFoundError:
                return None
            if len(first) != PAGE_BYTES or len(second) != PAGE_BYTES:
                return None
            steady = all(Page(first).u64(at) == Page(second).u64(at) and Page(first).u64(at) % 2 == 0
                         for at in (TRANSPORT_AT, SHARED_AT))
            if steady:
                return Page(second)
        raise CheckFailed("the page's records never held still")

    def files_left(self):
        if not os.path.isdir(self.groups):
            return []
        return [name for name in os.listdir(self.groups) if name.startswith(self.group_id)]


# ---------------------------------------------------------------------------------------------
# The processes.

def fresh_home(root, name):
    home = os.path.join(root, name)
    os.makedirs(os.path.join(home, ".config"))
    return home


def process_environment(home, groups):
    environment = dict(os.environ)
    environment.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
                        "XDG_CACHE_HOME": os.path.join(home, ".cache"), "SELKOR_BRAIN_GROUPS_DIR": groups})
    return environment


class ClapHostProcess:
    """One selkor-bond-host: it answers its commands line by line on standard output."""

    def __init__(self, root, name, groups, state, bpm, playing):
        self.name = name
        home = fresh_home(root, name)
        state_file = os.path.join(root, name + "-state.bin")
        self.save_file = os.path.join(root, name + "-saved.bin")
        if state is None:
            state_file = "-"
        else:
            with open(state_file, "wb") as f:
                f.write(block_bytes(state))
        self.log = open(os.path.join(root, name + "-log.txt"), "w+")
        self.process = subprocess.Popen([HOST, CLAP, state_file, self.save_file, str(bpm), "1" if playing else "0"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                                        env=process_environment(home, groups))
        self.pid = self.process.pid
        self.pending = b""
        self.expect_line("ready")

    def expect_line(self, answer):
        def line():
            ready, _, _ = select.select([self.process.stdout], [], [], 0)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    raise CheckFailed(f"{self.name} ended (status {self.process.wait()}): {self.log_text()}")
                self.pending += chunk
            if b"\n" in self.pending:
                text, self.pending = self.pending.split(b"\n", 1)
                return text.decode() or " "
            return None

        got = wait_for(f"{self.name} answers '{answer}'", line)
        expect(got == answer, f"{self.name} answered '{got}', not '{answer}'")

    def send(self, command, answer):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        self.expect_line(answer)

    def saved_state(self):
        self.send("save", "saved")
        with open(self.save_file, "rb") as f:
            return read_block(f.read())

    def set_parameter(self, parameter_id, value):
        self.send(f"param {parameter_id} {value}", "sent")

    def quit(self):
        self.process.stdin.write(b"quit\n")
        self.process.stdin.flush()
        status = self.process.wait(timeout=DEADLINE_S)
        expect(status == 0, f"{self.name} quit with status {status}: {self.log_text()}")

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)
        self.process.wait(timeout=DEADLINE_S)

    def log_text(self):
        self.log.seek(0)
        return self.log.read()[-4000:]

    def end(self):
        if self.process.poll() is None:
            self.kill()
        self.log.close()


class StandaloneProcess:
    """Selkor --no-audio without a display, its saved state in its settings file."""

    def __init__(self, root, name, groups, state):
        self.name = name
        home = fresh_home(root, name)
        folder = os.path.join(home, ".config", "Ulmora", "Selkor")
        os.makedirs(folder)
        self.settings = os.path.join(folder, "Selkor.plugin.app.settings.xml")
        properties = ET.Element("PROPERTIES")
        ET.SubElement(properties, "VALUE", {"name": "filterState", "val": juce_base64(block_bytes(state))})
        ET.ElementTree(properties).write(self.settings, encoding="UTF-8", xml_declaration=True)
        self.log_file = os.path.join(root, name + "-log.txt")
        environment = process_environment(home, groups)
        environment.pop("DISPLAY", None)
        with open(self.log_file, "w") as log:
            self.process = subprocess.Popen([STANDALONE, "--no-audio", "--harness"], stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT, env=environment)
        self.pid = self.process.pid

    def terminate(self):
        """SIGTERM: the program saves its state, leaves the bond and ends with 0; the saved state."""
        os.kill(self.pid, signal.SIGTERM)
        status = self.process.wait(timeout=DEADLINE_S)
        expect(status == 0, f"{self.name} ended with status {status}: {self.log_text()}")
        settings = ET.parse(self.settings).getroot()
        value = next(v.get("val") for v in settings.iter("VALUE") if v.get("name") == "filterState")
        return read_block(juce_unbase64(value))

    def log_text(self):
        with open(self.log_file) as f:
            return f.read()[-4000:]

    def end(self):
        if self.process.poll() is None:
            os.kill(self.pid, signal.SIGKILL)
            self.process.wait()


# ---------------------------------------------------------------------------------------------

def base_state(root, groups):
    """What a fresh plug-in saves: the base the bonded states are written on."""
    host = ClapHostProcess(root, "base", groups, None, 120.0, False)
    try:
        state = host.saved_state()
        host.quit()
        return state
    finally:
        host.end()


def start_pair(root, groups, base, group_id, bond, prefix):
    """A recreates the bond from its saved state; B, started once the page is there, joins it."""
    a = ClapHostProcess(root, prefix + "A", groups, bonded_state(base, group_id, 33, True), 123.0, True)
    wait_for("A recreates the bond", lambda: (bond.page() or Page(bytes(PAGE_BYTES))).member(a.pid))
    name = bond.page().data[0x038:0x058].split(b"\0")[0]
    expect(name == b"Keys", f"the bond is recreated under the saved name up to its '/' ({name!r})")
    b = ClapHostProcess(root, prefix + "B", groups, bonded_state(base, group_id, 64, False), 99.0, True)
    wait_for("B joins the bond", lambda: (bond.page() or Page(bytes(PAGE_BYTES))).member(b.pid))
    return a, b


def member_of(bond, pid):
    page = bond.page()
    return page.member(pid) if page is not None else None


def two_processes(root, base):
    groups = os.path.join(root, "groups-two")
    group_id = str(uuid.uuid4())
    bond = Bond(groups, group_id)
    a, b = start_pair(root, groups, base, group_id, bond, "two-")
    try:
        def b_holds_a_piece():
            state = b.saved_state()
            local = state.find("unifiedLocal")
            return parameter_value(state, VELOCITY) == 33 and local is not None and local.get("groupId") == group_id \
                and local.get("primary") != "1"
        wait_for("B's saved state holds A's piece and its own unifiedLocal", b_holds_a_piece)

        a.set_parameter(VELOCITY, 90)
        wait_for("a value sent to A reaches B's saved state", lambda: parameter_value(b.saved_state(), VELOCITY) == 90)

        a_id = member_of(bond, a.pid)["id"]
        wait_for("A's transport (playing, 123 bpm) is the page's record",
                 lambda: (lambda t: t["playing"] and t["bpm"] == 123.0 and t["writer"] == a_id)(bond.page().transport()))

        a.kill()
        wait_for("B evicts A's slot", lambda: bond.page().member(a.pid) is None)
        b_id = member_of(bond, b.pid)["id"]
        wait_for("B writes the transport", lambda: bond.page().transport()["writer"] == b_id)
        wait_for("B takes the flag by succession", lambda: member_of(bond, b.pid)["flag"])

        b.quit()
        wait_for("the last member's quit removes the bond's files", lambda: not bond.files_left())
    finally:
        a.end()
        b.end()


def three_processes(root, base):
    groups = os.path.join(root, "groups-three")
    group_id = str(uuid.uuid4())
    bond = Bond(groups, group_id)
    a, b = start_pair(root, groups, base, group_id, bond, "three-")
    console = StandaloneProcess(root, "console", groups, as_console(bonded_state(base, group_id, 10, False)))
    try:
        def joined_as_console():
            member = member_of(bond, console.pid)
            return member is not None and member["tier"] == 2 and member["console"] and member["role"] == 0
        wait_for("the standalone program joins as a console", joined_as_console)
        console_id = member_of(bond, console.pid)["id"]
        wait_for("the console leads (the shared-parameter record is its)", lambda: bond.page().shared_writer() == console_id)

        b.kill()
        wait_for("B's slot is evicted", lambda: bond.page().member(b.pid) is None)
        a_id = member_of(bond, a.pid)["id"]
        first = wait_for("A writes the transport", lambda: (lambda t: t["writer"] == a_id and t)(bond.page().transport()))
        wait_for("A keeps writing it", lambda: bond.page().transport()["sequence"] > first["sequence"])
        expect(bond.page().shared_writer() == console_id, "the console keeps leading")

        revision = bond.page().u64(0x018)
        a.set_parameter(VELOCITY, 77)
        wait_for("A publishes the change", lambda: bond.page().u64(0x018) > revision)
        published = bond.page().u64(0x018)
        wait_for("the console takes it", lambda: member_of(bond, console.pid)["revision"] >= published)

        state = console.terminate()
        expect(state.get("bpm") is not None and float(state.get("bpm")) == 123.0,
               f"the console follows A's tempo (its saved bpm is {state.get('bpm')})")
        expect(parameter_value(state, VELOCITY) == 77,
               f"the console's saved state holds the value sent to A (it holds {parameter_value(state, VELOCITY)})")
        expect(member_of(bond, console.pid) is None, "the console has left the bond")

        a.quit()
        wait_for("the last member's quit removes the bond's files", lambda: not bond.files_left())
    finally:
        console.end()
        a.end()
        b.end()


def main():
    root = tempfile.mkdtemp(prefix="selkor-bond-processes-")
    try:
        base = base_state(root, os.path.join(root, "groups-base"))
        for check in (two_processes, three_processes):
            started = time.monotonic()
            check(root, base)
            print(f"{check.__name__}: passed in {time.monotonic() - started:.1f} s")
        return 0
    except Exception as failure:   # a failed check, or a page or state that did not read
        print(f"FAILED: {failure!r}")
        for name in sorted(os.listdir(root)):
            if name.endswith("-log.txt"):
                with open(os.path.join(root, name), errors="replace") as f:
                    text = f.read()
                if text.strip():
                    print(f"--- {name} (last lines)\n{text[-3000:]}")
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
