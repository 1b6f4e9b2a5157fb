# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Kestrova developers
# fish completion for kestrova-list: its options, the values of --format and --color, and
# folders.
# Folders, unless the word being completed is an option.
complete -c kestrova-list -f -n 'not string match -q -- "-*" (commandline -ct)' \
    -a '(__fish_complete_directories)'
complete -c kestrova-list -l format -x -a 'text html rtf json' \
    -d 'Write text, an HTML or RTF document, or JSON'
complete -c kestrova-list -l color -f -a 'auto always never' -d 'Colour the lines of text'
complete -c kestrova-list -l max-depth -x -d 'List this many levels below the folder'
complete -c kestrova-list -l exclude -x -d 'Leave out the files and folders whose names match'
complete -c kestrova-list -l summary -d 'Write how many folders and files were listed to standard error'
complete -c kestrova-list -s h -l help -d 'Show a summary of the options and exit'
complete -c kestrova-list -l version -d 'Show the version, copyright and licence, and exit'
