"""Makes the folder a Windows user runs Parlo from, and its zip.

Usage: deploy.py BUILD_DIR QT_DIR OUT_DIR
Copies BUILD_DIR/parlo.exe into OUT_DIR/Parlo with the Qt plugins it loads
and every DLL it or they import that is not the system's (found in Qt's bin
folder and the MinGW runtime folders), strips them, and writes
OUT_DIR/Parlo-VERSION-windows-x64.zip (VERSION from BUILD_DIR/package-version.txt).
Prints the zip's path.
"""
import os
import re
import shutil
import subprocess
import sys
import zipfile

OBJDUMP = 'x86_64-w64-mingw32-objdump'
STRIP = 'x86_64-w64-mingw32-strip'
RUNTIME_DIRS = ['/usr/lib/gcc/x86_64-w64-mingw32/12-posix', '/usr/x86_64-w64-mingw32/lib']
# The plugins Qt loads by name at run time, which no import table lists:
# the platform, the native style, the picture formats (WebP for avatars)
# and the TLS back-ends (Schannel, with the certificate-only one as Qt's fallback).
PLUGINS = {
    'platforms': ['qwindows.dll'],
    'styles': ['qwindowsvistastyle.dll'],
    'imageformats': ['qwebp.dll', 'qjpeg.dll', 'qgif.dll', 'qico.dll'],
    'tls': ['qschannelbackend.dll', 'qcertonlybackend.dll'],
}
# Keeps Qt from looking for plugins anywhere but beside the program.
QT_CONF = '[Paths]\nPrefix = .\nPlugins = .\n'


def imports(binary):
    dump = subprocess.run([OBJDUMP, '-p', binary], capture_output=True, text=True, check=True).stdout
    return re.findall(r'DLL Name: (\S+)', dump)


def find_dll(name, dirs):
    for d in dirs:
        for entry in os.listdir(d):
            if entry.lower() == name.lower():
                return os.path.join(d, entry)
    return None  # the system's


def main():
    build, qt, out = sys.argv[1:4]
    with open(os.path.join(build, 'package-version.txt')) as f:
        version = f.read().strip()
    folder = os.path.join(out, 'Parlo')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    dll_dirs = [os.path.join(qt, 'bin')] + RUNTIME_DIRS

    placed = [shutil.copy2(os.path.join(build, 'parlo.exe'), folder)]
    for sub, names in PLUGINS.items():
        os.makedirs(os.path.join(folder, sub))
        for name in names:
            placed.append(shutil.copy2(os.path.join(qt, 'plugins', sub, name), os.path.join(folder, sub)))
    pending, seen = list(placed), set()
    while pending:
        for name in imports(pending.pop()):
            found = find_dll(name, dll_dirs)
            if found and name.lower() not in seen:
                seen.add(name.lower())
                copied = shutil.copy2(found, folder)
                placed.append(copied)
                pending.append(copied)
    with open(os.path.join(folder, 'qt.conf'), 'w', newline='\r\n') as f:
        f.write(QT_CONF)
    subprocess.run([STRIP, '--strip-unneeded', *placed], check=True)

    archive = os.path.join(out, f'Parlo-{version}-windows-x64.zip')
    if os.path.exists(archive):
        os.remove(archive)
    with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
        for root, _, files in sorted(os.walk(folder)):
            for name in sorted(files):
                path = os.path.join(root, name)
                z.write(path, os.path.relpath(path, out))
    print(archive)


if __name__ == '__main__':
    main()
