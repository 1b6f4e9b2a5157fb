// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Kestrova developers
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "displayText.h"
#include "runCommand.h"
#include "tempTree.h"

namespace kestrova::testing {

// Reads a JSON listing with Python's json module, strictly (UTF-8, no raw control character), and
// writes its tree in the walk's order, one event a line, "KIND STATE NAME": "root", "folder" or
// "file" (its state "-"), "end" for the end of a folder's entries (its name "-"), then "complete"
// with true or false. A state is "entered" for a folder whose entries follow, otherwise its status
// with ":ERROR" where there is an error. A name is its bytes in hex, read back as a program would:
// from "escaped" where there is one, otherwise from "name". Counts that do not match the entries,
// or a field out of place, fail the script.
constexpr const char* kJsonOutlineScript = R"PY(
import json, sys

def raw(node):
    if 'escaped' not in node:
        return node['name'].encode('utf-8')
    assert '\ufffd' in node['name'], node
    shown, out, i = node['escaped'], bytearray(), 0
    while i < len(shown):
        if shown.startswith('\\\\', i):
            out += b'\\'
            i += 2
        elif shown.startswith('\\x', i):
            out.append(int(shown[i + 2:i + 4], 16))
            i += 4
        else:
            out += shown[i].encode('utf-8')
            i += 1
    return bytes(out)

def state(node):
    if 'entries' in node:
        return 'entered'
    return node['status'] + (':' + node['error'] if 'error' in node else '')

def walk(folder):
    for entry in folder['entries']:
        if entry['type'] == 'file':
            assert set(entry) <= {'type', 'name', 'escaped'}, entry
            print('file -', raw(entry).hex())
            continue
        assert entry['type'] == 'folder', entry
        print('folder', state(entry), raw(entry).hex())
        if 'entries' in entry:
            walk(entry)
    types = [entry['type'] for entry in folder['entries']]
    assert folder['folders'] == types.count('folder'), folder['name']
    assert folder['files'] == types.count('file'), folder['name']
    print('end', folder['status'] + (':' + folder['error'] if 'error' in folder else ''), '-')

with open(sys.argv[1], encoding='utf-8') as document:
    listing = json.load(document)
assert listing['format'] == 'kestrova-list' and listing['version'] == 1
root = listing['root']
print('root', state(root), raw(root).hex())
if 'entries' in root:
    walk(root)
print('complete', 'true' if listing['complete'] else 'false', '-')
)PY";

struct TJsonOutline {
  TRun python;                      // Python's own output and errors
  std::vector<std::string> states;  // "KIND STATE" for each event
  std::vector<std::string> lines;   // the listing's lines, written from the tree
};

inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

// The outline of `json`, and from it the lines the walk writes for that tree.
inline TJsonOutline OutlineOfJson(const TTempTree& scratch, const std::string& json) {
  const std::string script = scratch.Path("outline.py"), document = scratch.Path("listing.json");
  std::ofstream(script) << kJsonOutlineScript;
  std::ofstream(document, std::ios::binary) << json;
  TJsonOutline outline;
  outline.python = RunCommand(scratch, "python3", "'" + script + "' '" + document + "'");
  std::istringstream events(outline.python.out);
  struct TLevel {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
  };
  std::vector<TLevel> levels;
  const auto indent = [&] {
    std::string text;
    for (std::size_t level = 1; level < levels.size(); ++level) text += "│  ";
    return text;
  };
  for (std::string kind, state, name; events >> kind >> state >> name;) {
    outline.states.push_back(kind + " " + state);
    const std::string shown = DisplayText(FromHex(name == "-" ? "" : name));
    if (kind == "root") {
      outline.lines.push_back(shown);
    } else if (kind == "file") {
      outline.lines.push_back(indent() + "├(" + std::to_string(++levels.back().files) + ")" +
                              shown);
    } else if (kind == "folder") {
      outline.lines.push_back(indent() + "├文件夹" + std::to_string(++levels.back().folders) +
                              "：[" + shown + "]");
    } else if (kind == "end") {
      outline.lines.push_back(indent() + "└█");
      levels.pop_back();
    }
    if (state == "entered") levels.emplace_back();
  }
  return outline;
}

}  // namespace kestrova::testing
