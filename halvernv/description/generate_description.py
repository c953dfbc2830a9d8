#!/usr/bin/env python3
"""Writes the product's parameter description, halvernv_vst3.xml.

    generate_description.py ENGINE_DATA_DIR OVERLAY PATCH OUTPUT

The engine's parameters (names, groups, conversions, patch sources, modulation destinations)
come from the engine's data files, read by the engine's own generator; what a musician reads
(display names, units, item texts, groups), which engine parameters stay internal and the
host's MIDI controller parameters come from the overlay; every parameter's default is its value
in the basic playable patch, else 0, the value the engine starts with. Any entry of the overlay
that names nothing, and any item list whose length is not the engine's number of positions,
stops the generation with a message.
"""
import json
import os
import re
import sys
from xml.sax.saxutils import quoteattr

ENGINE_PARAMETERS = None  # the engine's generator module, loaded in main()


class DescriptionError(Exception):
    pass


def fail(message):
    raise DescriptionError(message)


def load_engine_generator(data_dir):
    folder = os.path.dirname(os.path.abspath(data_dir))
    sys.path.insert(0, folder)
    try:
        import generate  # noqa: E402  (engine/parameters/generate.py)
    finally:
        sys.path.pop(0)
    return generate


def read_patch(path):
    """Engine number -> normalised value, from the lines "number value  # comment"."""
    values = {}
    with open(path, encoding="utf-8") as fh:
        for line_number, line in enumerate(fh, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            cells = text.split()
            if len(cells) != 2:
                fail("%s:%d: expected an engine number and a value" % (path, line_number))
            values[int(cells[0])] = float(cells[1])
    return values


def full_name(entry):
    return entry["prefix"] + "_" + entry["name"] if entry["prefix"] else entry["name"]


CAMEL = re.compile(r"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+|[0-9]+")


def humanise(name, words, phrases=None):
    """"FrequencyAmountModulation" -> "Frequency Amount Modulation"; "delay_midi sync" ->
    "Delay MIDI Sync"."""
    for phrase, replacement in (phrases or {}).items():
        name = name.replace(phrase, "_" + replacement + "_")
    shown = []
    for part in re.split(r"[_\s]+", name):
        if not part:
            continue
        if part in words:
            shown.append(words[part])
            continue
        pieces = CAMEL.findall(part) if not part.islower() else [part]
        for piece in pieces:
            key = piece[:1].upper() + piece[1:]
            shown.append(words.get(piece, words.get(key, key)))
    return " ".join(shown)


class Description:
    def __init__(self, tables, overlay, patch):
        self.t = tables
        self.overlay = overlay
        self.patch = patch
        self.entries = tables["entries"]
        self.words = overlay["words"]
        self.used_patterns = set()
        self.carried = {c["engine"]: c for c in overlay["controllers"] if c["engine"]}
        names = {full_name(e) for e in self.entries}
        for engine in self.carried:
            if engine not in names:
                fail("controller %s carries unknown engine parameter %s" % (self.carried[engine]["name"], engine))
        for name in list(overlay["names"]) + list(overlay["internal"]["data"]):
            if name not in names:
                fail("overlay names unknown engine parameter " + name)

    # --- classification ---------------------------------------------------------------------

    def matches(self, kind, patterns, name):
        for pattern in patterns:
            if re.search(pattern, name):
                self.used_patterns.add((kind, pattern))
                return True
        return False

    def kind(self, entry):
        """"host", "feedback", "data", "hidden" or "carried"."""
        name = full_name(entry)
        internal = self.overlay["internal"]
        if name in self.carried:
            return "carried"
        if name in internal["data"]:
            return "data"
        if self.matches("feedback", internal["feedback"], name):
            return "feedback"
        if self.matches("hidden", internal["hidden"], name):
            return "hidden"
        return "host"

    def positions(self, entry):
        c = entry["conversion"]
        return c[1] if c is not None and c[0] == "Stepped" else 0

    # --- one parameter ----------------------------------------------------------------------

    def param(self, entry, number, local_name, display, group=None):
        """The "param" element of an engine parameter, named local_name inside its block."""
        name = full_name(entry)
        attributes = [("name", local_name)]
        if display:
            attributes.append(("display_name", display))
        if group:
            attributes.append(("parent_group_name", group))
        kind = self.kind(entry)
        children = []
        c = entry["conversion"]
        if kind == "data":
            size = self.overlay["internal"]["data"][name]
            attributes.append(("datasize", str(size)))
            if self.matches("feedback", self.overlay["internal"]["feedback_data"], name):
                attributes += [("enginelistener", "1"), ("notsetmodified", "1")]
            return self.element("param", attributes, children)
        positions = self.positions(entry)
        value = self.patch.get(number, 0.0)
        if positions:
            children = self.items(entry, positions)
            index = min(int(value * positions), positions - 1)
            if index:
                attributes.append(("default_item", str(index)))
        else:
            attributes.append(("defaultvalnorm", self.number(value)))
            if c is not None and c[0] in ("Linear", "Polynomial", "Exponential"):
                start, end, shape = c[2], c[3], c[4]
                if c[0] == "Polynomial":
                    attributes.append(("mapping", "X(%s)" % shape))
                elif c[0] == "Exponential":
                    attributes.append(("mapping", "Exp(%s)" % shape))
                attributes += [("mapping-min", start), ("mapping-max", end)]
        unit = self.unit(name)
        if unit:
            attributes.append(("unit", unit))
        if kind == "feedback":
            attributes += [("enginelistener", "1"), ("notsetmodified", "1")]
        return self.element("param", attributes, children)

    def items(self, entry, positions):
        name = full_name(entry)
        conversion_table = None
        if any(re.search(p, name) for p in self.overlay["quantised"]):
            conversion_table = True
        for pattern, texts in self.overlay["items"]:
            if re.search(pattern, name):
                self.used_patterns.add(("items", pattern))
                if len(texts) != positions:
                    fail("%s has %d positions, the overlay gives %d items" % (name, positions, len(texts)))
                return ["<item text=%s/>" % quoteattr(t) for t in texts]
        scheduler = next(m["id"] for m in self.t["modules"] if m["enum"] == "Scheduler")
        if entry["owner"] == scheduler:
            return self.shared_list("PatchSources", positions)
        if positions == len(self.t["mod_numbers"]) and name.split("_")[-1].startswith(("Dest", "Destination")):
            return self.shared_list("ModDestinations", positions)
        if conversion_table:
            return ['<item from="0" to="%d"/>' % (positions - 1)]
        return ['<item from="1" to="%d"/>' % positions]

    def shared_list(self, list_name, positions):
        if len(self.global_lists()[list_name]) != positions:
            fail("list %s has %d items, the parameter %d positions" % (list_name, len(self.global_lists()[list_name]),
                                                                       positions))
        return ['<item_list name="%s"/>' % list_name]

    def unit(self, name):
        for pattern, unit in self.overlay["units"]:
            if re.search(pattern, name):
                self.used_patterns.add(("units", pattern))
                return unit
        return ""

    @staticmethod
    def number(value):
        text = repr(float(value))
        return text[:-2] if text.endswith(".0") else text

    @staticmethod
    def element(tag, attributes, children, indent="      "):
        head = "<%s %s" % (tag, " ".join("%s=%s" % (k, quoteattr(v)) for k, v in attributes))
        if not children:
            return indent + head + "/>"
        return indent + head + ">" + "".join(children) + "</%s>" % tag

    # --- lists, blocks, the document ------------------------------------------------------

    def global_lists(self):
        if not hasattr(self, "_lists"):
            sources = [humanise(s, self.words) for s in self.t["patch_sources"]]
            destinations = ["None"]
            for number in self.t["mod_numbers"][1:]:
                e = self.entries[number]
                module = self.module_display_of(e)
                destinations.append(module + " " + self.display_of(e))
            self._lists = {"PatchSources": sources, "ModDestinations": destinations}
        return self._lists

    def group_rows(self):
        """The rows of groups.tsv: (first, count, copies, list key, prefix template)."""
        rows = []
        path = os.path.join(self.data_dir, "groups.tsv")
        for _, cells in ENGINE_PARAMETERS.read_rows(path):
            if cells[0] == "bare":
                continue
            first, count, copies = int(cells[0]), int(cells[1]), int(cells[2])
            rows.append((first, count, copies, cells[6], cells[5]))
        return rows

    def module_of(self, entry):
        for first, count, copies, key, _ in self.rows:
            if first <= entry["number"] < first + count * copies:
                return key, (entry["number"] - first) // count
        fail("no group for parameter %d" % entry["number"])

    def module_display_of(self, entry):
        key, copy = self.module_of(entry)
        module = self.overlay["modules"].get(key)
        if module is None:
            fail("the overlay has no module " + key)
        return module["display"].replace("{n}", str(copy + 1)).replace("{prefix}", entry["prefix"])

    def display_of(self, entry):
        name = full_name(entry)
        if name in self.overlay["names"]:
            return self.overlay["names"][name]
        key, _ = self.module_of(entry)
        local = entry["name"]
        strip = self.overlay["modules"][key].get("strip", "")
        if strip and local.startswith(strip):
            local = local[len(strip):]
        return humanise(local, self.words, self.overlay["phrases"])

    def document(self):
        for number, entry in enumerate(self.entries):
            entry["number"] = number
        self.rows = self.group_rows()
        bare = {number for number, e in enumerate(self.entries) if not e["prefix"]}
        host, internal = [], []
        for c in self.overlay["controllers"]:
            attributes = [("name", c["name"]), ("display_name", c["display"])]
            if c["engine"]:
                attributes.append(("processor_paramname", c["engine"]))
            else:
                attributes.append(("transmittedtoprocessor", "0"))
            attributes += [("defaultvalnorm", self.number(c["default"])), ("midiassignable", "0"),
                           ("notsetmodified", "1")]
            host.append(self.element("param", attributes, [], "    "))

        for first, count, copies, key, prefix in self.rows:
            numbers = [first + i for i in range(count * copies) if first + i not in bare]
            for section, kinds in ((host, ("host",)), (internal, ("feedback", "data", "hidden"))):
                members = [n for n in numbers if self.kind(self.entries[n]) in kinds]
                if not members:
                    continue
                section.append(self.block(key, count, copies, prefix, members))
        for number in sorted(bare):
            entry = self.entries[number]
            kind = self.kind(entry)
            if kind == "carried":
                continue
            element = self.param(entry, number, entry["name"], self.display_of(entry),
                                 self.module_display_of(entry)).replace("      ", "    ", 1)
            (host if kind == "host" else internal).append(element)

        for kind, pattern in [(k, p) for k in ("feedback", "hidden") for p in self.overlay["internal"][k]] + \
                [("items", p) for p, _ in self.overlay["items"]] + [("units", p) for p, _ in self.overlay["units"]]:
            if (kind, pattern) not in self.used_patterns:
                fail("overlay %s pattern %s matches no engine parameter" % (kind, pattern))

        lists = self.global_lists()
        out = ['<?xml version="1.0" encoding="utf-8"?>',
               "<!-- Generated from the engine's parameter data and halvernv/description/overlay.json by "
               "halvernv/description/generate_description.py. Do not edit. -->",
               '<rootnode version=%s instrument_version_generated=%s>' % (
                   quoteattr(self.overlay["version"]),
                   quoteattr("engine parameters %d" % len(self.entries)))]
        p = self.overlay["processor"]
        out.append('  <processor instance=%s libname=%s libpath="." libpath64=%s/>' % (
            quoteattr(p["instance"]), quoteattr(p["libname"]), quoteattr(p["libpath64"])))
        for name, texts in lists.items():
            out.append('  <item_list name="%s">%s</item_list>' % (
                name, "".join("<item text=%s/>" % quoteattr(t) for t in texts)))
        out.append("  <vst>")
        out += host
        out.append("  </vst>")
        out.append("  <internal>")
        out += internal
        out.append("  </internal>")
        out.append("</rootnode>")
        return "\n".join(out) + "\n"

    def block(self, key, count, copies, prefix, members):
        """A block of one group of parameters: its name makes the members' names the engine's."""
        module = self.overlay["modules"].get(key)
        if module is None:
            fail("the overlay has no module " + key)
        first_entry = self.entries[members[0]]
        attributes = []
        if copies == 1:
            attributes += [("name", first_entry["prefix"]),
                           ("display_name", module["display"].replace("{prefix}", first_entry["prefix"]))]
        else:
            base = module["display"].split("{n}")[0]
            attributes += [("name", key), ("nbblock", str(copies)), ("display_name", base)]
            for copy in range(copies):
                attributes.append(("block%d_name" % (copy + 1), prefix.replace("{n}", str(copy + 1))))
        # One copy's members; the other copies repeat them under their own names.
        per_copy = [n for n in members if n < members[0] + count]
        children = []
        for n in per_copy:
            e = self.entries[n]
            children.append("\n" + self.param(e, n, e["name"], self.display_of(e)))
        if copies > 1:
            for n in members:
                offset = (n - members[0]) % count
                twin = members[0] + offset
                if self.patch.get(n, 0.0) != self.patch.get(twin, 0.0):
                    fail("copies of %s differ in the basic patch; a block gives them one default"
                         % full_name(self.entries[n]))
        return "    " + self.element("block", attributes, children, "")[:-len("</block>")] + "\n    </block>"


def main(argv):
    global ENGINE_PARAMETERS
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    data_dir, overlay_path, patch_path, output = argv[1:]
    ENGINE_PARAMETERS = load_engine_generator(data_dir)
    tables = ENGINE_PARAMETERS.load_tables(data_dir)
    with open(overlay_path, encoding="utf-8") as fh:
        overlay = json.load(fh)
    description = Description(tables, overlay, read_patch(patch_path))
    description.data_dir = data_dir
    text = description.document()
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(temporary, output)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (DescriptionError, KeyError, ValueError) as error:
        print("generate_description.py: %s" % error, file=sys.stderr)
        sys.exit(1)
