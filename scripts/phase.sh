# Sourced by scripts/test.sh and the scripts it runs: `phase TEXT` starts a phase with a marker line
# of its own, stamped with the time since the outermost of these scripts began, so that a long
# quiet stretch (a cold build compiles some of JUCE's files for minutes without a line) can be told
# apart from a hang, and the stamps show where the time goes.
if [ -z "${QM_PHASES_STARTED:-}" ]; then
    QM_PHASES_STARTED="$(date +%s)"
    export QM_PHASES_STARTED
fi

phase()
{
    local elapsed=$(($(date +%s) - QM_PHASES_STARTED))
    printf '\n==> [%d:%02d] %s\n' $((elapsed / 60)) $((elapsed % 60)) "$*"
}
