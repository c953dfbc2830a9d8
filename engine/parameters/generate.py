#!/usr/bin/env python3
"""Turns the engine parameter data files (data/) into two C++ headers.

    generate.py DATA_DIR OUTPUT_DIR

Writes OUTPUT_DIR/GeneratedParameterEnums.h (the enumerations and counts) and
OUTPUT_DIR/GeneratedParameterTables.h (the constant tables). Every table is checked
while it is built: group coverage, name-table lengths, the names quoted next to each
conversion, duplicate conversions; any mismatch stops the build with a message.
"""
import json
import os
import re
import sys

NAMESPACE = "Volmane::HalvernEngine"
PARAMETER_COUNT = 891


class DataError(Exception):
    pass


def fail(message):
    raise DataError(message)


def read_rows(path):
    """Tab-separated rows of a data file, comments and blank lines skipped."""
    rows = []
    with open(path, encoding="utf-8") as fh:
        for line_number, line in enumerate(fh, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            rows.append((line_number, line.split("\t")))
    return rows


# ---------------------------------------------------------------------------
# Name lists

RANGE = re.compile(r"^(.*)\{(\d+)\.\.(\d+)\}(.*)$")


def expand_name(entry):
    """"PointX{1..16}" -> PointX1 ... PointX16; anything else stays one name."""
    m = RANGE.match(entry)
    if not m:
        return [entry]
    head, a, b, tail = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
    if b < a:
        fail("empty name range " + entry)
    return ["%s%d%s" % (head, k, tail) for k in range(a, b + 1)]


def resolve_lists(raw):
    resolved = {}

    def resolve(key, stack):
        if key in resolved:
            return resolved[key]
        if key not in raw:
            fail("unknown name list " + key)
        if key in stack:
            fail("name list refers to itself: " + " -> ".join(stack + [key]))
        definition = raw[key]
        stack = stack + [key]
        if isinstance(definition, dict):
            old, new = definition["replace"]
            source = resolve(definition["from"], stack)
            if any(old not in name for name in source):
                fail("list %s: %r is not in every name of %s" % (key, old, definition["from"]))
            names = [name.replace(old, new) for name in source]
        else:
            names = expand_entries(definition, stack)
        resolved[key] = names
        return names

    def expand_entries(entries, stack):
        names = []
        for entry in entries:
            if isinstance(entry, dict):
                qualified = expand_entries(entry["names"], stack)
                names += [entry["kernel"] + "_" + name for name in qualified]
            elif entry.startswith("@"):
                names += resolve(entry[1:], stack)
            else:
                names += expand_name(entry)
        return names

    for key in raw:
        resolve(key, [])
    return resolved


# ---------------------------------------------------------------------------
# Modules and groups

def read_modules(path):
    modules = []
    for line_number, cells in read_rows(path):
        if len(cells) != 5:
            fail("%s:%d: expected 5 columns" % (path, line_number))
        ident, enumerator, list_name, cls, array = cells
        if int(ident) != len(modules):
            fail("%s:%d: module ids must count up from 0" % (path, line_number))
        if array not in ("none", "mono", "voice"):
            fail("%s:%d: unknown array %s" % (path, line_number, array))
        modules.append({"id": int(ident), "enum": enumerator,
                        "list": "" if list_name == "-" else list_name,
                        "class": "" if cls == "-" else cls, "array": array})
    return modules


def parse_numbers(text):
    """"60-75" or "681,683,685" or "23" -> list of ints."""
    numbers = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            numbers += list(range(int(a), int(b) + 1))
        else:
            numbers.append(int(part))
    return numbers


def build_parameters(groups_path, lists, modules):
    entries = [None] * PARAMETER_COUNT
    bare = set()
    for line_number, cells in read_rows(groups_path):
        if cells[0] == "bare":
            bare.update(parse_numbers(cells[1]))
            continue
        if len(cells) != 8:
            fail("%s:%d: expected 8 columns" % (groups_path, line_number))
        first, count, copies, module_id, per_voice, prefix, list_key, stem = cells
        first, count, copies, module_id = int(first), int(count), int(copies), int(module_id)
        if list_key not in lists:
            fail("%s:%d: unknown name list %s" % (groups_path, line_number, list_key))
        names = lists[list_key]
        if len(names) != count:
            fail("%s:%d: list %s has %d names, the group %d" % (groups_path, line_number, list_key,
                                                              len(names), count))
        for copy in range(copies):
            n_text = str(copy + 1)
            for k in range(count):
                number = first + copy * count + k
                if not 0 <= number < PARAMETER_COUNT:
                    fail("%s:%d: number %d out of range" % (groups_path, line_number, number))
                if entries[number] is not None:
                    fail("number %d is in two groups" % number)
                entries[number] = {
                    "owner": module_id + copy,
                    "index": k,
                    "per_voice": per_voice == "yes",
                    "prefix": "" if prefix == "-" else prefix.replace("{n}", n_text),
                    "name": names[k],
                    "stem": "" if stem == "-" else stem.replace("{n}", n_text),
                    "conversion": None,
                }
    missing = [n for n, e in enumerate(entries) if e is None]
    if missing:
        fail("numbers without a group: %s" % missing[:10])
    for number in bare:
        entries[number]["prefix"] = ""
    for e in entries:
        if not 0 <= e["owner"] < len(modules):
            fail("unknown module id %d" % e["owner"])
    return entries


# ---------------------------------------------------------------------------
# Conversions

def read_conversions(path, entries, table_lengths, enum_counts):
    conversions = {}
    repeats = []
    for line_number, cells in read_rows(path):
        where = "%s:%d" % (path, line_number)
        if cells[0] == "repeat":
            rename = cells[3].split(">") if len(cells) > 3 else ["", ""]
            repeats.append((where, parse_numbers(cells[1]), [int(x) for x in cells[2].split(",")], rename))
            continue
        if len(cells) != 4:
            fail(where + ": expected 4 columns")
        numbers = parse_numbers(cells[0])
        if cells[1] != "*":
            names = []
            for name in cells[1].split(","):
                names += expand_name(name)
            if len(names) != len(numbers):
                fail("%s: %d numbers but %d names" % (where, len(numbers), len(names)))
            for number, name in zip(numbers, names):
                if entries[number]["name"] != name:
                    fail("%s: number %d is %r, not %r" % (where, number, entries[number]["name"], name))
        kind = cells[2]
        args = cells[3].split()
        if kind == "steps":
            arg = args[0]
            if arg.startswith("table:"):
                positions = table_lengths[arg[len("table:"):]]
            elif arg.startswith("enum:"):
                positions = enum_counts[arg[len("enum:"):]]
            else:
                positions = int(arg)
            if positions < 2:
                fail(where + ": a stepped parameter needs at least 2 positions")
            conversion = ("Stepped", positions, 0.0, float(positions - 1), 0.0)
        elif kind == "linear" and len(args) == 2:
            conversion = ("Linear", 0, args[0], args[1], "0")
        elif kind == "polynomial" and len(args) == 3:
            conversion = ("Polynomial", 0, args[0], args[1], args[2])
        elif kind == "exponential" and len(args) == 3:
            conversion = ("Exponential", 0, args[0], args[1], args[2])
        else:
            fail("%s: bad conversion %s %s" % (where, kind, args))
        for number in numbers:
            if number in conversions:
                fail("%s: number %d has two conversions" % (where, number))
            conversions[number] = conversion
    for where, numbers, offsets, (old, new) in repeats:
        for number in numbers:
            if number not in conversions:
                continue
            for offset in offsets:
                target = number + offset
                if target in conversions:
                    fail("%s: number %d has two conversions" % (where, target))
                if entries[target]["name"] != entries[number]["name"].replace(old, new):
                    fail("%s: %d (%s) does not repeat %d (%s)" % (where, target, entries[target]["name"],
                                                                number, entries[number]["name"]))
                conversions[target] = conversions[number]
    for number, conversion in conversions.items():
        entries[number]["conversion"] = conversion


# ---------------------------------------------------------------------------
# Other tables

def read_patch_sources(path):
    names = []
    for line_number, (value, name) in read_rows(path):
        if int(value) != len(names):
            fail("%s:%d: values must count up from 0" % (path, line_number))
        names.append(name)
    return names


def read_mod_destinations(path, entries):
    numbers = [-1]
    for line_number, (positions, engine_numbers) in read_rows(path):
        positions = parse_numbers(positions)
        engine_numbers = [int(x) for x in engine_numbers.split(",")]
        if positions[0] != len(numbers) or len(positions) != len(engine_numbers):
            fail("%s:%d: positions must count up from 1, one number each" % (path, line_number))
        numbers += engine_numbers
    for n in numbers[1:]:
        if not 0 <= n < PARAMETER_COUNT:
            fail("destination %d out of range" % n)
    # A destination whose name ends in "Modulation" is replaced by the sources rather
    # than offset from its stored value.
    flags = [0] + [1 if entries[n]["name"].endswith("Modulation") else 0 for n in numbers[1:]]
    return numbers, flags


def read_quantised(path):
    columns = None
    rows = []
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            line = line.rstrip("\n")
            if line.startswith("# position"):
                columns = line[2:].split("\t")[1:]
    for line_number, cells in read_rows(path):
        if int(cells[0]) != len(rows):
            fail("%s:%d: positions must count up from 0" % (path, line_number))
        rows.append(cells[1:])
    if not columns:
        fail(path + ": no column header")
    return {col: [row[i] for row in rows] for i, col in enumerate(columns)}


# ---------------------------------------------------------------------------
# C++ output

def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cpp_float(text):
    value = float(text)
    literal = repr(value)
    if "e" not in literal and "." not in literal:
        literal += ".0"
    return literal + "f"


def identifier(text):
    ident = re.sub(r"[^A-Za-z0-9_]", "_", text)
    if ident[0].isdigit():
        ident = "_" + ident
    return ident


HEADER_NOTE = "// Generated from engine/parameters/data by engine/parameters/generate.py. Do not edit.\n"


def write_file(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(tmp, path)


def enums_header(modules, patch_sources, destinations, mod_numbers, entries):
    out = [HEADER_NOTE, "#pragma once\n\n#include <cstdint>\n\nnamespace %s {\n\n" % NAMESPACE]
    out.append("// Module ids: slots of the instrument's mono array (id) and voice array (id * 4 + voice).\n")
    out.append("enum class ModuleId : uint32_t {\n")
    for m in modules:
        out.append("    %s = %d,\n" % (m["enum"], m["id"]))
    end_marker = [m for m in modules if m["list"] and m["list"] != m["enum"]]
    for m in end_marker:
        out.append("    %s = %d, // end of the module-name list\n" % (m["list"], m["id"]))
    out.append("};\n")
    out.append("inline constexpr uint32_t kModuleIdCount = %d;\n" % len(modules))
    out.append("inline constexpr uint32_t kVoiceCount = 4;\n\n")

    out.append("// Values of every Scheduler parameter: where a patch destination takes its signal.\n")
    out.append("enum class PatchSource : uint32_t {\n")
    for i, name in enumerate(patch_sources):
        out.append("    %s = %d,\n" % (identifier(name), i))
    out.append("};\ninline constexpr uint32_t kPatchSourceCount = %d;\n\n" % len(patch_sources))

    out.append("// Patch destination d is engine parameter kFirstPatchDestinationParameter + d.\n")
    out.append("enum class PatchDestination : uint32_t {\n")
    for i, name in enumerate(destinations):
        out.append("    %s = %d,\n" % (identifier(name), i))
    out.append("};\ninline constexpr uint32_t kPatchDestinationCount = %d;\n\n" % len(destinations))

    out.append("// Values of the modulation destination selectors; see kModDestinationParameters.\n")
    out.append("enum class ModDestinationPosition : int32_t {\n    NoDestination = 0,\n")
    for position, number in enumerate(mod_numbers[1:], 1):
        e = entries[number]
        name = e["stem"] + "_" + e["name"] if e["stem"] else e["name"]
        out.append("    %s = %d, // parameter %d\n" % (identifier(name), position, number))
    out.append("};\ninline constexpr uint32_t kModDestinationPositionCount = %d;\n\n" % len(mod_numbers))
    out.append("inline constexpr uint32_t kEngineParameterCount = %d;\n\n" % PARAMETER_COUNT)
    out.append("} // namespace %s\n" % NAMESPACE)
    return "".join(out)


def name_array(name, names):
    body = "".join("    %s,\n" % cpp_string(n) for n in names)
    return ("inline constexpr std::array<std::string_view, %d> %s = {{\n%s}};\n"
            % (len(names), name, body))


def tables_header(modules, entries, lists, patch_sources, mod_numbers, mod_flags, quantised,
                  floors, stages):
    out = [HEADER_NOTE, "#pragma once\n\n#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
           "namespace %s {\n\n" % NAMESPACE]

    arrays = {"none": "ModuleArray::None", "mono": "ModuleArray::Mono", "voice": "ModuleArray::Voice"}
    out.append("inline constexpr std::array<ModuleInfo, %d> kModules = {{\n" % len(modules))
    for m in modules:
        out.append("    {ModuleId::%s, %s, %s, %s},\n" % (m["enum"], cpp_string(m["list"]),
                                                        cpp_string(m["class"]), arrays[m["array"]]))
    out.append("}};\n\n")

    out.append("// One entry per engine number: owner, record index, per-voice flag, reported\n"
               "// prefix (empty: reported bare), name within the module, set-up conversion.\n")
    out.append("inline constexpr std::array<EngineParameter, kEngineParameterCount> kEngineParameters = {{\n")
    for number, e in enumerate(entries):
        c = e["conversion"]
        if c is None:
            conv = "{}"
        else:
            conv = "{ConversionKind::%s, %d, %s, %s, %s}" % (c[0], c[1], cpp_float(c[2]), cpp_float(c[3]),
                                                           cpp_float(c[4]))
        out.append("    /* %3d */ {ModuleId::%s, %d, %s, %s, %s, %s},\n" % (
            number, modules[e["owner"]]["enum"], e["index"], "true" if e["per_voice"] else "false",
            cpp_string(e["prefix"]), cpp_string(e["name"]), conv))
    out.append("}};\n\n")

    out.append("// Parameter-name tables, in record order.\n")
    for key, names in lists.items():
        out.append(name_array("k%sParameterNames" % key, names))
    out.append("\n")

    out.append(name_array("kPatchSourceNames", patch_sources))
    scheduler = next(m["id"] for m in modules if m["enum"] == "Scheduler")
    first_destination = next(n for n, e in enumerate(entries) if e["owner"] == scheduler)
    out.append("inline constexpr uint32_t kFirstPatchDestinationParameter = %d;\n\n" % first_destination)

    out.append("// Engine number of each modulation destination position (-1: none), and whether the\n"
               "// destination is a modulation input that the sources replace (1) or offset (0).\n")
    out.append("inline constexpr std::array<int32_t, kModDestinationPositionCount> kModDestinationParameters = {{\n    ")
    out.append(", ".join(str(n) for n in mod_numbers))
    out.append("}};\n")
    out.append("inline constexpr std::array<uint8_t, kModDestinationPositionCount> kModDestinationFlags = {{\n    ")
    out.append(", ".join(str(f) for f in mod_flags))
    out.append("}};\n\n")

    length = len(next(iter(quantised.values())))
    out.append("inline constexpr uint32_t kQuantisedOffsetCount = %d;\n" % length)
    for column, values in quantised.items():
        out.append("inline constexpr std::array<float, kQuantisedOffsetCount> %sQuantisedOffsets = {{\n" % column)
        for i in range(0, len(values), 8):
            out.append("    " + ", ".join(cpp_float(v) for v in values[i:i + 8]) + ",\n")
        out.append("}};\n")
    out.append("\n")

    for name, value in floors:
        out.append("inline constexpr float %s = %s;\n" % (name, cpp_float(value)))
    out.append("\ninline constexpr std::array<ConvolutionStage, %d> ConvolutionStages = {{\n" % len(stages))
    for stage in stages:
        out.append("    {%s},\n" % ", ".join("%du" % int(v) for v in stage))
    out.append("}};\n\n")
    out.append("} // namespace %s\n" % NAMESPACE)
    return "".join(out)


def load_tables(data):
    """Every table of the data folder, checked: the parameter entries with their conversions and
    the lists, modules, patch sources, modulation destinations, offsets, floors and stages."""
    with open(os.path.join(data, "names.json"), encoding="utf-8") as fh:
        lists = resolve_lists(json.load(fh)["lists"])
    modules = read_modules(os.path.join(data, "modules.tsv"))
    entries = build_parameters(os.path.join(data, "groups.tsv"), lists, modules)
    patch_sources = read_patch_sources(os.path.join(data, "patch_sources.tsv"))
    quantised = read_quantised(os.path.join(data, "quantised_offsets.tsv"))
    mod_numbers, mod_flags = read_mod_destinations(os.path.join(data, "mod_destinations.tsv"), entries)
    read_conversions(os.path.join(data, "conversions.tsv"), entries,
                     {k: len(v) for k, v in quantised.items()},
                     {"PatchSource": len(patch_sources), "ModDestinationPosition": len(mod_numbers)})
    floors = [tuple(cells) for _, cells in read_rows(os.path.join(data, "floors.tsv"))]
    stages = [cells[1:] for _, cells in read_rows(os.path.join(data, "convolution_stages.tsv"))]
    return {"lists": lists, "modules": modules, "entries": entries, "patch_sources": patch_sources,
            "quantised": quantised, "mod_numbers": mod_numbers, "mod_flags": mod_flags,
            "floors": floors, "stages": stages}


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    data, output = argv[1], argv[2]
    t = load_tables(data)
    lists, modules, entries = t["lists"], t["modules"], t["entries"]
    patch_sources, quantised = t["patch_sources"], t["quantised"]
    mod_numbers, mod_flags = t["mod_numbers"], t["mod_flags"]
    floors, stages = t["floors"], t["stages"]
    destinations = lists["Scheduler"]

    os.makedirs(output, exist_ok=True)
    write_file(os.path.join(output, "GeneratedParameterEnums.h"),
                     enums_header(modules, patch_sources, destinations, mod_numbers, entries))
    write_file(os.path.join(output, "GeneratedParameterTables.h"),
                     tables_header(modules, entries, lists, patch_sources, mod_numbers, mod_flags,
                                   quantised, floors, stages))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (DataError, KeyError, ValueError) as error:
        print("generate.py: %s" % error, file=sys.stderr)
        sys.exit(1)
