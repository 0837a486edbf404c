"""Edits the plug-in's saved sessions for the host checks, and puts them where a host reads its state.

    session.py route IN.state OUT.state MASK     the session with the tracks of MASK on their own outputs
    session.py lv2-dir IN.state DIR              a state directory that `jalv -l DIR` loads
    session.py ardour SESSION_DIR IN.state       the plug-in's state in an Ardour session (LV2 or VST3)

A state file is the plug-in's blob: "VC2!", the XML's length (little-endian), the XML and a zero byte.
The hosts carry it in JUCE's own base-64 text ("size.chars", six bits at a time from the lowest)."""
import base64
import glob
import os
import re
import struct
import sys

URI = 'https://orlune.example/plugins/sequencer'
ALPHABET = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'


def read_blob(path):
    data = open(path, 'rb').read()
    if data[:4] != b'VC2!':
        sys.exit(f'{path} is not a state file')
    length = struct.unpack('<I', data[4:8])[0]
    return data[8:8 + length].decode('utf-8')


def blob(xml):
    text = xml.encode('utf-8')
    return b'VC2!' + struct.pack('<I', len(text)) + text + b'\0'


def juce_base64(data):
    bits, count, out = 0, 0, []
    for byte in data:
        bits |= byte << count
        count += 8
        while count >= 6:
            out.append(ALPHABET[bits & 63])
            bits >>= 6
            count -= 6
    if count > 0:
        out.append(ALPHABET[bits & 63])
    return f'{len(data)}.' + ''.join(out)


def route(src, dst, mask):
    xml = re.sub(r' outputs="[0-9]*"', '', read_blob(src))
    xml = xml.replace('<TESSARINE ', f'<TESSARINE outputs="{mask}" ', 1)
    open(dst, 'wb').write(blob(xml))


def state_literal(src):
    return juce_base64(blob(read_blob(src)))


def lv2_dir(src, folder):
    os.makedirs(folder, exist_ok=True)
    prefixes = ('@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n'
                '@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
                '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n'
                '@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n')
    with open(os.path.join(folder, 'manifest.ttl'), 'w') as f:
        f.write(prefixes + f'<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <{URI}> ;\n\trdfs:seeAlso <state.ttl> .\n')
    with open(os.path.join(folder, 'state.ttl'), 'w') as f:
        f.write(prefixes + f'<>\n\ta pset:Preset ;\n\tlv2:appliesTo <{URI}> ;\n'
                f'\tstate:state [\n\t\t<{URI}:StateString> "{state_literal(src)}"\n\t] .\n')


def vst3_preset(chunk, component):
    """A VST3 preset (Ardour's <chunk>) with its component state replaced: header, data, chunk list."""
    data = base64.b64decode(chunk)
    if data[:4] != b'VST3':
        sys.exit('not a VST3 preset')
    list_at = struct.unpack('<q', data[40:48])[0]
    count = struct.unpack('<i', data[list_at + 4:list_at + 8])[0]
    entries = []
    for k in range(count):
        at = list_at + 8 + 20 * k
        ident, offset, size = data[at:at + 4], *struct.unpack('<qq', data[at + 4:at + 20])
        entries.append((ident, component if ident == b'Comp' else data[offset:offset + size]))
    body, table = data[:48], b''
    for ident, payload in entries:
        table += ident + struct.pack('<qq', len(body), len(payload))
        body += payload
    out = body[:40] + struct.pack('<q', len(body)) + body[48:] + b'List' + struct.pack('<i', len(entries)) + table
    return base64.b64encode(out).decode('ascii')


def ardour(folder, src):
    states = glob.glob(os.path.join(folder, 'plugins', '*', 'state*', 'state.ttl'))
    literal = re.compile(r'(<' + re.escape(URI) + r':StateString> )"[^"]*"')
    for path in states:
        text = open(path).read()
        open(path, 'w').write(literal.sub(lambda m: m.group(1) + '"' + state_literal(src) + '"', text))
    session = glob.glob(os.path.join(folder, '*.ardour'))[0]
    text = open(session).read()
    chunk = re.compile(r'(<vst3 [^>]*>(?:\s*<Port [^>]*/>)*\s*<chunk>)([^<]*)(</chunk>)')
    replaced = chunk.subn(lambda m: m.group(1) + vst3_preset(m.group(2), blob(read_blob(src))) + m.group(3), text)
    open(session, 'w').write(replaced[0])
    if not states and replaced[1] == 0:
        sys.exit(f'no plug-in state in {folder}')


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'route':
        route(sys.argv[2], sys.argv[3], int(sys.argv[4], 0))
    elif command == 'lv2-dir':
        lv2_dir(sys.argv[2], sys.argv[3])
    elif command == 'ardour':
        ardour(sys.argv[2], sys.argv[3])
    else:
        sys.exit(f'unknown command {command}')
