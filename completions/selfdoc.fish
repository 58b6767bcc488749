# fish completion for selfdoc: its commands, their options as `selfdoc
# COMMAND --help` lists them, the values of options that take a word from a
# list, file names for the operands, and TSR:1 to TSR:4 and the viewer's
# options after the FILE of `selfdoc view`. tests/e2e/help_lists_test.cpp compares these lists with
# --help; a new option goes into its command's lines below.

set -l commands build info dump view help
complete -c selfdoc -f
complete -c selfdoc -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'show the commands'
complete -c selfdoc -n "not __fish_seen_subcommand_from $commands" -l version -d 'show the version'
complete -c selfdoc -n "not __fish_seen_subcommand_from $commands" -a build -d 'make a document from a text file'
complete -c selfdoc -n "not __fish_seen_subcommand_from $commands" -a info -d "show a document's settings, pages and problems"
complete -c selfdoc -n "not __fish_seen_subcommand_from $commands" -a dump -d "write a document's text to standard output"
complete -c selfdoc -n "not __fish_seen_subcommand_from $commands" -a view -d 'open a document in the viewer'
complete -c selfdoc -n "__fish_seen_subcommand_from help" -a 'build info dump view'

# build
set -l build "__fish_seen_subcommand_from build"
complete -c selfdoc -n $build -F
complete -c selfdoc -n $build -s o -l output -r -F -d 'the document to write'
complete -c selfdoc -n $build -l encoding -x -a 'auto utf-8 cp437' -d 'how INPUT is read'
complete -c selfdoc -n $build -l strict -d 'no transliteration: only characters that code page 437 has'
complete -c selfdoc -n $build -l replace -d 'write characters that have no form in code page 437 as ?'
complete -c selfdoc -n $build -l keep-controls -d 'keep terminal formatting as control glyphs'
complete -c selfdoc -n $build -l lines-per-page -x -d 'lines on a page, 1 to 510'
complete -c selfdoc -n $build -l wrap -x -d 'wrap lines longer than COLS, 1 to 1000'
complete -c selfdoc -n $build -l title -x -d 'title, at most 35 characters'
complete -c selfdoc -n $build -l background -x -d 'text of the background pattern'
complete -c selfdoc -n $build -l margin -x -d 'initial print margin, 1 to 255'
complete -c selfdoc -n $build -l colour-attr -x -d 'text colours on a colour display'
complete -c selfdoc -n $build -l color-attr -x -d 'text colours on a colour display'
complete -c selfdoc -n $build -l mono-attr -x -d 'text attribute on a monochrome display'
complete -c selfdoc -n $build -l pattern-attr -x -d 'colours of the background pattern'
complete -c selfdoc -n $build -l start-in-pager -d 'start in the pager instead of the menu'
complete -c selfdoc -n $build -l no-start-in-pager -d 'start on the menu'
complete -c selfdoc -n $build -l no-print -d 'do not offer printing'
complete -c selfdoc -n $build -l print -d 'offer printing'
complete -c selfdoc -n $build -l no-resident -d 'do not offer the resident mode'
complete -c selfdoc -n $build -l resident -d 'offer the resident mode'
complete -c selfdoc -n $build -l separators -d 'a line of = between pages'
complete -c selfdoc -n $build -l no-separators -d 'no line between pages'
complete -c selfdoc -n $build -l target -x -a 'linux dos windows html' -d 'the system the document is for'
complete -c selfdoc -n $build -l stub -r -F -d 'the viewer to put in front instead'
complete -c selfdoc -n $build -s h -l help -d 'show the options of build'

# info
set -l info "__fish_seen_subcommand_from info"
complete -c selfdoc -n $info -F
complete -c selfdoc -n $info -l json -d 'one JSON object instead'
complete -c selfdoc -n $info -s h -l help -d 'show the options of info'

# dump
set -l dump "__fish_seen_subcommand_from dump"
complete -c selfdoc -n $dump -F
complete -c selfdoc -n $dump -l pages -x -d 'only pages A to B (A-B, A, A-, -B)'
complete -c selfdoc -n $dump -l encoding -x -a 'utf-8 cp437' -d 'how the text is written'
complete -c selfdoc -n $dump -s h -l help -d 'show the options of dump'

# view: the document, then the viewer's command line
function __selfdoc_view_has_file
    set -l words (commandline -opc)
    set -l seen 0
    for word in $words[2..-1]
        if test $seen -eq 1
            string match -q -- '-*' $word; or return 0
        else if test "$word" = view
            set seen 1
        end
    end
    return 1
end
set -l view "__fish_seen_subcommand_from view"
complete -c selfdoc -n "$view; and not __selfdoc_view_has_file" -F
complete -c selfdoc -n "$view; and not __selfdoc_view_has_file" -s h -l help -d 'show the options of view'
complete -c selfdoc -n "$view; and __selfdoc_view_has_file" -a 'TSR:1 TSR:2 TSR:3 TSR:4' -d 'install as a resident copy with this hot key'
complete -c selfdoc -n "$view; and __selfdoc_view_has_file" -s h -l help -d "show the viewer's help"
complete -c selfdoc -n "$view; and __selfdoc_view_has_file" -l version -d "show the viewer's version and the document's title"
