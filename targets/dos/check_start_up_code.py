#!/usr/bin/env python3
"""Checks that the code a resident copy keeps never refers to the start-up
code, which it does not keep (targets/dos/check_start_up_code.py SELFDOC.elf).

The start-up code (functions marked START_UP_CODE) lies between
__start_up_code_start and __start_up_code_end. Every call or jump from the
kept part into that range, every immediate operand naming one of its
functions, and every 32-bit word of the kept part's data that does (a vtable
slot, a function pointer) is a fault, unless the function is one of the
entry points below, each of which the kept code reaches only while the
program is not resident yet."""
import re
import subprocess
import sys

# Called from the activation only before the copy is resident: the menu's
# install choice and the TSR: option (a resident copy's menu offers removal).
CALLED_BEFORE_RESIDENT = {
    'selfdoc::installResidentCopy(selfdoc::Program&)',
    'selfdoc::showHotKeyMenu(selfdoc::Program&)',
    # the start-up code's own start, from the program's entry
    'dosMain',
}
# Virtual functions whose vtable slots the kept part holds; only the
# start-up and the install flow call them.
VTABLE_SLOTS = {
    'selfdoc::Int21DosServices::programPath[abi:cxx11]()',
    'selfdoc::Int21DosServices::currentDirectory[abi:cxx11]()',
    'selfdoc::Int21DosServices::commandTail[abi:cxx11]()',
    'selfdoc::PcTextDisplay::classifyAdapter()',
    'selfdoc::DosResidentHost::installResident(unsigned short, std::basic_string_view<char, std::char_traits<char> >)',
    'selfdoc::DosResidentHost::findResidentCopy(std::basic_string_view<char, std::char_traits<char> >)',
    'selfdoc::DosResidentHost::stayResident(std::basic_string_view<char, std::char_traits<char> >)',
    'selfdoc::DosResidentPlatform::terminateAndStayResident(unsigned char, unsigned short)',
    'selfdoc::(anonymous namespace)::ResidentCopy::installResident(unsigned short, std::basic_string_view<char, std::char_traits<char> >)',
    'selfdoc::(anonymous namespace)::ResidentCopy::findResidentCopy(std::basic_string_view<char, std::char_traits<char> >)',
    'selfdoc::(anonymous namespace)::ResidentCopy::stayResident(std::basic_string_view<char, std::char_traits<char> >)',
}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def main():
    elf = sys.argv[1]
    symbols = {}
    functions = {}
    for line in run('nm', '-C', '-n', elf).splitlines():
        parts = line.split(' ', 2)
        if len(parts) != 3:
            continue
        address, kind, name = int(parts[0], 16), parts[1], parts[2]
        symbols[name] = address
        if kind in 'tT' and not name.startswith('__'):
            functions.setdefault(address, name)
    start, end = symbols['__start_up_code_start'], symbols['__start_up_code_end']
    kept_end = symbols['__resident_end']
    start_up = {a: n for a, n in functions.items() if start <= a < end}

    faults = []
    current = '?'
    for line in run('objdump', '-d', '-C', '-m', 'i8086', '-j', '.image', '--no-show-raw-insn', elf).splitlines():
        header = re.match(r'^[0-9a-f]+ <(.*)>:$', line)
        if header:
            current = header.group(1)
            continue
        m = re.match(r'^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$', line)
        if not m:
            continue
        mnemonic, operands = m.group(2), m.group(3)
        if mnemonic.startswith(('call', 'j')):
            target = re.match(r'([0-9a-f]+) <', operands)
            if target:
                address = int(target.group(1), 16)
                if start <= address < end:
                    name = start_up.get(address, hex(address))
                    if name not in CALLED_BEFORE_RESIDENT:
                        faults.append(f'{current} calls {name}')
                continue
        for value in re.findall(r'\$0x([0-9a-f]+)', operands):
            name = start_up.get(int(value, 16))
            if name is not None and name not in CALLED_BEFORE_RESIDENT:
                faults.append(f'{current} takes the address of {name}')

    data = open(elf, 'rb').read()
    # The .image section's bytes, read from the ELF file by its header.
    header = run('objdump', '-h', elf)
    m = re.search(r'\.image\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)', header)
    size, vma, offset = int(m.group(1), 16), int(m.group(2), 16), int(m.group(3), 16)
    body = data[offset:offset + size]
    for at in range((4 - vma % 4) % 4, len(body) - 3, 4):
        word = int.from_bytes(body[at:at + 4], 'little')
        name = start_up.get(word)
        if name is not None and name not in VTABLE_SLOTS and name not in CALLED_BEFORE_RESIDENT:
            faults.append(f'the word at {vma + at:#x} points to {name}')

    if vma + size != kept_end:
        faults.append('the kept part does not end at __resident_end')
    for fault in faults:
        print(f'check_start_up_code: {fault}', file=sys.stderr)
    if faults:
        print('check_start_up_code: a resident copy would run code it does not keep; '
              'drop START_UP_CODE there, or list an entry point reached only before the install',
              file=sys.stderr)
        return 1
    print(f'start-up code: {end - start} bytes not kept by a resident copy '
          f'({len(start_up)} functions)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
