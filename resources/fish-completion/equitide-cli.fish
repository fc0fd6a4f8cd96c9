# Fish completion for equitide-cli: the subcommands, each subcommand's options
# (each offered once, and only one of the two ways of giving the Sun angle),
# the styles and formats, and file names after --output.
set -l subcommands range profile sweep trace render
complete -c equitide-cli -f

# Whether the line so far gives one of the named options, as --name VALUE or
# --name=VALUE: given 'sun-angle|sun-degrees'.
function __equitide_cli_given
    for token in (commandline -opc)
        string match -q -r -- '^--('$argv[1]')(=|$)' $token; and return 0
    end
    return 1
end

# Before a subcommand.
set -l first "not __fish_seen_subcommand_from $subcommands"
complete -c equitide-cli -n $first -a range -d 'the title-bar text for one Sun angle'
complete -c equitide-cli -n $first -a profile -d 'the water surface at 65 points, as CSV'
complete -c equitide-cli -n $first -a sweep -d 'the tidal range over the Sun angle, as CSV'
complete -c equitide-cli -n $first -a trace -d 'the drawing operations of the scene'
complete -c equitide-cli -n $first -a render -d 'the scene as a PNG or SVG picture'
complete -c equitide-cli -n $first -l version -d 'the version and the licence'
complete -c equitide-cli -s h -l help -d 'help'

# A subcommand's options, each until it is given.
set -l angle "not __equitide_cli_given 'sun-angle|sun-degrees'"
complete -c equitide-cli -n "__fish_seen_subcommand_from range profile trace render; and $angle" -l sun-angle -x -d 'Sun angle in radians'
complete -c equitide-cli -n "__fish_seen_subcommand_from range profile trace render; and $angle" -l sun-degrees -x -d 'Sun angle in degrees'
complete -c equitide-cli -n "__fish_seen_subcommand_from trace render; and not __equitide_cli_given size" -l size -x -d 'picture size WxH'
complete -c equitide-cli -n "__fish_seen_subcommand_from render; and not __equitide_cli_given output" -l output -r -F -d 'the picture file, - for standard output'
complete -c equitide-cli -n "__fish_seen_subcommand_from render; and not __equitide_cli_given format" -l format -x -d 'the picture format'
complete -c equitide-cli -n "__fish_seen_subcommand_from trace render; and not __equitide_cli_given style" -l style -x -d 'the colours and pen'
complete -c equitide-cli -n "__fish_seen_subcommand_from range profile sweep trace render; and not __equitide_cli_given solar-mass" -l solar-mass -x -d "the Sun's mass in kg"
complete -c equitide-cli -n "__fish_seen_subcommand_from sweep; and not __equitide_cli_given steps" -l steps -x -d 'number of intervals'
complete -c equitide-cli -n "__fish_seen_subcommand_from sweep; and not __equitide_cli_given degrees" -l degrees -d 'Sun angles in degrees'
complete -c equitide-cli -n "__fish_seen_subcommand_from sweep; and not __equitide_cli_given from" -l from -x -d 'the first Sun angle'
complete -c equitide-cli -n "__fish_seen_subcommand_from sweep; and not __equitide_cli_given to" -l to -x -d 'the last Sun angle'
complete -c equitide-cli -n "__fish_seen_subcommand_from profile sweep; and not __equitide_cli_given decimal-comma" -l decimal-comma -d 'semicolons and decimal commas'
# After --style, --format and a blank: their words; after --output: file names.
complete -c equitide-cli -n "__fish_seen_subcommand_from trace render; and test (commandline -opc)[-1] = --style" -a 'screen print'
complete -c equitide-cli -n "__fish_seen_subcommand_from render; and test (commandline -opc)[-1] = --format" -a 'png svg'
complete -c equitide-cli -n "__fish_seen_subcommand_from render; and test (commandline -opc)[-1] = --output" -F
