#!/usr/bin/env python3
"""Prints the settings of an .exe's application manifest (resource type 24, id 1), one a line.

Exits 1 when the program has no such resource or its text is not well-formed XML. The names are
looked up in the namespaces Windows reads them from: a setting in another namespace is ignored
there, so it is not printed here either. Usage: manifest_settings.py <program.exe>
"""
import struct
import sys
import xml.dom.minidom

RT_MANIFEST, MANIFEST_ID = 24, 1


def manifest_text(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", image, optional)[0] == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", image, directories + 2 * 8)[0]
    if resource_rva == 0:
        return None
    table = [struct.unpack_from("<8xIIII", image, optional + optional_size + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"address {rva:#x} is in no section")

    base = offset(resource_rva)

    def entry(directory, wanted):  # the entry with that id, or None; first entry when wanted is None
        named, ids = struct.unpack_from("<12xHH", image, base + directory)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * i)
            if wanted is None or (i >= named and key == wanted):
                return target & 0x7FFFFFFF
        return None

    names = entry(0, RT_MANIFEST)
    languages = entry(names, MANIFEST_ID) if names is not None else None
    data = entry(languages, None) if languages is not None else None
    if data is None:
        return None
    rva, size = struct.unpack_from("<II", image, base + data)
    return image[offset(rva) : offset(rva) + size]


ASSEMBLY = "urn:schemas-microsoft-com:asm.v1"
# (namespace, element, attribute or None for the element's text)
SETTINGS = [
    ("urn:schemas-microsoft-com:compatibility.v1", "supportedOS", "Id"),
    ("http://schemas.microsoft.com/SMI/2005/WindowsSettings", "dpiAware", None),
    ("http://schemas.microsoft.com/SMI/2016/WindowsSettings", "dpiAwareness", None),
    ("http://schemas.microsoft.com/SMI/2016/WindowsSettings", "longPathAware", None),
    ("urn:schemas-microsoft-com:asm.v3", "requestedExecutionLevel", "level"),
]


def settings(document):
    for namespace, tag, attribute in SETTINGS:
        for node in document.getElementsByTagNameNS(namespace, tag):
            text = "".join(child.data for child in node.childNodes if child.nodeType == child.TEXT_NODE)
            yield f"{tag} {node.getAttribute(attribute) if attribute else text.strip()}"
    for dependency in document.getElementsByTagNameNS(ASSEMBLY, "dependentAssembly"):
        for identity in dependency.getElementsByTagNameNS(ASSEMBLY, "assemblyIdentity"):
            fields = ("name", "version", "processorArchitecture", "publicKeyToken")
            yield "dependentAssembly " + " ".join(identity.getAttribute(field) for field in fields)


def main():
    with open(sys.argv[1], "rb") as program:
        text = manifest_text(program.read())
    if text is None:
        sys.exit(f"{sys.argv[1]} has no manifest resource")
    try:
        document = xml.dom.minidom.parseString(text)
    except Exception as error:
        sys.exit(f"the manifest is not well-formed XML: {error}")
    for line in settings(document):
        print(line)


main()
