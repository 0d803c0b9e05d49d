#!/usr/bin/python3
"""Reads what a Windows program carries in its file and checks it against the project:

    check_resources.py [OPTIONS] VERSION ICON_SIZES EXE...      (ICON_SIZES like 16,32,48,256)
    check_resources.py [OPTIONS] --installer VERSION SETUP.EXE
    OPTIONS: --machine amd64|x86 (amd64 unless given), --company NAME

the kind of program (x86-64 or 32-bit x86), the version record (numbers and texts, Czech
in code page 1250, the company and a copyright), the application icon group with every
size and the icons it names, and the manifest (no elevation, common controls 6 for the
same kind of program, DPI awareness, long names, the Windows versions it knows). An
installer, which makensis writes, is checked for what a user meets first: a program of
the kind, of the project's version and company, that asks for no elevation. Every fault
is listed; the status is 1 when there was any. Needs Debian's python3-pefile.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_7_TO_11 = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


MACHINES = {"amd64": ("IMAGE_FILE_MACHINE_AMD64", "an x86-64 program"),
            "x86": ("IMAGE_FILE_MACHINE_I386", "a 32-bit x86 program")}


def resources(pe, kind):
    """{id: data} of one resource type (first language of each)."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for item in entry.directory.entries:
            leaf = item.directory.entries[0].data.struct
            found[item.id] = pe.get_data(leaf.OffsetToData, leaf.Size)
    return found


def check_version_numbers(pe, version, fail):
    numbers = [int(part) for part in version.split(".")] + [0, 0, 0]
    ms = (numbers[0] << 16) | numbers[1]
    ls = (numbers[2] << 16) | numbers[3]
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        fail("no version record")
        return False
    fixed = pe.VS_FIXEDFILEINFO[0]
    for label, high, low in (("file", fixed.FileVersionMS, fixed.FileVersionLS),
                             ("product", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        if (high, low) != (ms, ls):
            shown = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
            fail(f"{label} version {shown}, not {version}")
    return True


def string_tables(pe):
    """({language and code page: {key: value}}, [translations]) of the version record."""
    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode()] = {
                    key.decode(): value.decode() for key, value in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry.get(b"Translation"))
    return tables, translations


def check_company(strings, company, fail):
    """What Explorer's Details tab and Settings show of who made the program."""
    if strings.get("CompanyName") != company:
        fail(f"CompanyName is {strings.get('CompanyName')!r}, not {company!r}")
    if "©" not in strings.get("LegalCopyright", ""):
        fail(f"LegalCopyright is {strings.get('LegalCopyright')!r}, no copyright")


def check_version(pe, name, version, company, fail):
    if not check_version_numbers(pe, version, fail):
        return
    tables, translations = string_tables(pe)
    if list(tables) != ["040504E2"]:
        fail(f"string tables {sorted(tables)}, not just 040504E2 (Czech, code page 1250)")
    strings = tables.get("040504E2", {})
    expected = {"FileVersion": version, "ProductVersion": version,
                "OriginalFilename": name, "InternalName": os.path.splitext(name)[0]}
    for key, value in expected.items():
        if strings.get(key) != value:
            fail(f"{key} is {strings.get(key)!r}, not {value!r}")
    if not strings.get("FileDescription"):
        fail("no FileDescription")
    check_company(strings, company, fail)
    if translations != ["0x0405 0x04e2"]:
        fail(f"Translation {translations}, not Czech (0x0405) in code page 1250 (0x04e2)")


def check_icon(pe, sizes, fail):
    groups = resources(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
    icons = resources(pe, pefile.RESOURCE_TYPE["RT_ICON"])
    if 1 not in groups:
        fail(f"no icon group 1 (groups: {sorted(groups)})")
        return
    group = groups[1]
    count = int.from_bytes(group[4:6], "little")
    seen = []
    for i in range(count):
        entry = group[6 + 14 * i:6 + 14 * (i + 1)]
        width = entry[0] or 256
        icon_id = int.from_bytes(entry[12:14], "little")
        size = int.from_bytes(entry[8:12], "little")
        if icon_id not in icons or len(icons[icon_id]) != size:
            fail(f"icon group names icon {icon_id} of {size} bytes, which is not there")
        seen.append(width)
    if sorted(seen) != sorted(sizes):
        fail(f"icon sizes {sorted(seen)}, not {sorted(sizes)}")


def read_manifest(pe, fail):
    """The manifest's XML root, or None; checks its level of execution on the way."""
    manifests = resources(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])
    if list(manifests) != [1]:
        fail(f"manifests {sorted(manifests)}, not just resource 1")
        return None
    try:
        root = ElementTree.fromstring(manifests[1])
    except ElementTree.ParseError as error:
        fail(f"manifest is no XML: {error}")
        return None
    # trustInfo stands in the asm.v2 or the asm.v3 namespace; Windows reads either.
    levels = [element.get("level") for element in root.iter()
              if element.tag.endswith("}requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        fail(f"requestedExecutionLevel {levels}, not asInvoker")
    return root


def check_manifest(pe, machine, fail):
    root = read_manifest(pe, fail)
    if root is None:
        return
    own = [identity.get("processorArchitecture") for identity in root.iter(ASM_V1 + "assemblyIdentity")
           if identity.get("name", "").startswith("weather-fix.")]
    if own != [machine]:
        fail(f"the manifest names the program for {own}, not {machine}")
    controls = [identity.attrib for identity in root.iter(ASM_V1 + "assemblyIdentity")
                if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    if len(controls) != 1 or controls[0].get("version") != "6.0.0.0" \
            or controls[0].get("publicKeyToken") != "6595b64144ccf1df":
        fail(f"no dependency on common controls 6: {controls}")
    dpi = [element.text for element in root.iter() if element.tag.endswith("}dpiAware")]
    if dpi != ["true"]:
        fail(f"dpiAware {dpi}, not true")
    long_names = [element.text for element in root.iter() if element.tag.endswith("}longPathAware")]
    if long_names != ["true"]:
        fail(f"longPathAware {long_names}, not true")
    systems = {element.get("Id") for element in root.iter(COMPAT + "supportedOS")}
    if systems != WINDOWS_7_TO_11:
        fail(f"supportedOS {sorted(systems)}, not Windows 7 to 11")


def main(argv):
    args = argv[1:]
    options = {"--machine": "amd64", "--company": None}
    while args and args[0] in options and len(args) > 1:
        options[args[0]] = args[1]
        args = args[2:]
    installer = bool(args) and args[0] == "--installer"
    if installer:
        args = args[1:]
    machine, company = options["--machine"], options["--company"]
    if len(args) < (2 if installer else 3) or machine not in MACHINES or company is None \
            or (installer and len(args) != 2):
        raise SystemExit(__doc__)
    version = args[0]
    sizes = [] if installer else [int(size) for size in args[1].split(",")]
    machine_type, machine_text = MACHINES[machine]
    faults = 0
    for path in args[1:] if installer else args[2:]:
        name = os.path.basename(path)
        before = faults

        def fail(text):
            nonlocal faults
            faults += 1
            print(f"FAIL: {name}: {text}", file=sys.stderr)

        pe = pefile.PE(path)
        if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE[machine_type]:
            fail(f"not {machine_text}")
        if installer:
            if check_version_numbers(pe, version, fail):
                strings = {}
                for table in string_tables(pe)[0].values():
                    strings.update(table)
                check_company(strings, company, fail)
            read_manifest(pe, fail)
            if faults == before:
                print(f"{name}: {machine}, version {version}, {company}, manifest asInvoker")
            continue
        check_version(pe, name, version, company, fail)
        check_icon(pe, sizes, fail)
        check_manifest(pe, machine, fail)
        if faults == before:
            print(f"{name}: {machine}, version {version}, Czech 1250, {company}, icon {args[1]},"
                  " manifest asInvoker, common controls 6, long names")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
