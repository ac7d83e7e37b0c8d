#!/bin/bash
# Proves the Debian package in a clean Debian 12 tree: builds the package, makes a fresh tree with
# debootstrap, installs the package there with apt, checks what the post-install step did, then
# two normal users each create a profile and log in on port 80 on their own loopback address;
# the second copy runs in a process namespace of its own, calls the first and they chat. Then
# the welcome menu opens the quick-start document through the desktop's opener (the HTML twin
# where no program shows RTF, its own failure text where no opener is installed), and the
# removals: a plain removal leaves only the users' files, a purge says in one line why it did
# not ask (no desktop, no clean-up program left, a question that got no answer), a purge in a
# Wayland session (weston, headless) asks there, and one on an X desktop deletes on Yes.
#
#   sudo scripts/prove-package.sh            (root: debootstrap, chroot, mounts, namespaces)
#
# Environment: BUILD (build folder, default build-package), WORK (default /var/tmp/vqv-prove),
# MIRROR (default http://deb.debian.org/debian), KEEP=1 keeps the tree afterwards,
# SHOTS=1 saves screenshots of each step into $WORK/shots.
# A cached download of the base system ($WORK/bookworm-minbase.tgz) is used when present; the
# tree itself is always made anew.
set -uo pipefail

SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$SOURCE/build-package}
WORK=${WORK:-/var/tmp/vqv-prove}
MIRROR=${MIRROR:-http://deb.debian.org/debian}
TREE=$WORK/tree
TARBALL=$WORK/bookworm-minbase.tgz
LOG=$WORK/prove.log
FOLDER=/opt/VantrelQV
FAILURES=0

mkdir -p "$WORK"
: >"$LOG"

say() { echo "== $*" | tee -a "$LOG"; }
pass() { echo "PASS: $*" | tee -a "$LOG"; }
fail() { echo "FAIL: $*" | tee -a "$LOG"; FAILURES=$((FAILURES + 1)); }
check() { # check "what" command...
    local what=$1
    shift
    if "$@" >>"$LOG" 2>&1; then pass "$what"; else fail "$what"; fi
}
in_tree() { chroot "$TREE" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

if [ "$(id -u)" != 0 ]; then
    echo "prove-package.sh needs root (debootstrap, chroot, mounts, namespaces)" >&2
    exit 2
fi

PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    # And anything else still running inside the tree (only this script starts processes there).
    local root
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        root=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
        [ "$root" = "$TREE" ] && kill "$pid" 2>/dev/null
    done
    sleep 1
    for mount in dev/pts dev sys proc; do
        mountpoint -q "$TREE/$mount" && umount -l "$TREE/$mount"
    done
    if [ "${KEEP:-0}" != 1 ]; then rm -rf "$TREE"; fi
}
trap cleanup EXIT

# ---------------------------------------------------------------------------------------------
say "Building the package in $BUILD"
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CONFIGURE=(cmake -S "$SOURCE" -B "$BUILD")
# A new build folder needs no tests; an existing one keeps its settings.
[ -f "$BUILD/CMakeCache.txt" ] ||
    CONFIGURE+=(-G Ninja -DVQV_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}")
if ! { "${CONFIGURE[@]}" &&
    cmake --build "$BUILD" -j2 --target VantrelQV vqv-term Lumivex Corrisel CorriselView Ostrelle \
        vqv_sounds vqv_icons vqv_menu_movie vqv_movies &&
    rm -f "$BUILD"/vantrelqv_*.deb &&
    (cd "$BUILD" && cpack -G DEB); } >>"$LOG" 2>&1; then
    fail "package built (see $LOG)"
    exit 1
fi
DEB=$(ls "$BUILD"/vantrelqv_*.deb | head -1)
pass "package built: $(basename "$DEB")"
dpkg-deb --info "$DEB" | sed -n 's/^ *\(Package\|Version\|Architecture\|Depends\):/  &/p' | tee -a "$LOG"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for needed in qt6-wayland xdg-utils; do
    check "the package depends on $needed" grep -qw "$needed" <<<"$DEPENDS"
done

# ---------------------------------------------------------------------------------------------
say "Making a clean Debian 12 tree in $TREE"
rm -rf "$TREE"
if [ ! -f "$TARBALL" ]; then
    debootstrap --variant=minbase --make-tarball="$TARBALL" bookworm "$WORK/tarball-work" \
        "$MIRROR" >>"$LOG" 2>&1 || { fail "base system downloaded from $MIRROR"; exit 1; }
fi
if ! debootstrap --variant=minbase --unpack-tarball="$TARBALL" bookworm "$TREE" "$MIRROR" \
    >>"$LOG" 2>&1; then
    fail "debootstrap of bookworm (is $MIRROR reachable?)"
    exit 1
fi
pass "clean tree: $(cat "$TREE/etc/debian_version")"
mount -t proc proc "$TREE/proc"
mount --bind /sys "$TREE/sys"
mount --bind /dev "$TREE/dev"
mount --bind /dev/pts "$TREE/dev/pts"
echo "deb $MIRROR bookworm main" >"$TREE/etc/apt/sources.list"
cp /etc/resolv.conf "$TREE/etc/resolv.conf"

say "Installing the package with apt"
cp "$DEB" "$TREE/tmp/vantrelqv.deb"
if in_tree apt-get update >>"$LOG" 2>&1 &&
    in_tree env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        /tmp/vantrelqv.deb >"$WORK/install.log" 2>&1; then
    pass "apt-get install ./vantrelqv.deb with its dependencies"
else
    cat "$WORK/install.log" >>"$LOG"
    fail "apt-get install ./vantrelqv.deb"
    exit 1
fi
cat "$WORK/install.log" >>"$LOG"
# The desktop for the users' sessions and the tools that play the user's hands.
in_tree env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    xvfb xdotool xclip iproute2 procps x11-apps weston file >>"$LOG" 2>&1 ||
    fail "test tools installed (xvfb, xdotool, xclip, weston, file)"
# (file: how xdg-utils learns a document's type on a desktop of no known kind; apt brings it or
# its recommended stand-in with xdg-utils unless recommendations are left out, as here.)

say "What the post-install step did"
check "the program may listen on port 80 (cap_net_bind_service)" \
    sh -c "in_tree_getcap() { chroot '$TREE' getcap '$FOLDER/VantrelQV'; }; in_tree_getcap | tee /dev/stderr | grep -q cap_net_bind_service"
check "the profiles folder is shared but not listable (1733 root)" \
    sh -c "[ \"\$(chroot '$TREE' stat -c '%a %U' '$FOLDER/Profiles')\" = '1733 root' ]"
check "the installation check ran and was removed" \
    sh -c "! [ -e '$TREE$FOLDER/bin/Corrisel' ] && ! grep -q 'installation error' '$WORK/install.log'"
check "menu entries linked into /usr/share/applications" \
    sh -c "[ -L '$TREE/usr/share/applications/vantrelqv.desktop' ] && [ -L '$TREE/usr/share/applications/vantrelqv-cleanup.desktop' ]"
for file in VantrelQV vqv-term "VantrelQV QuickStart.rtf" "VantrelQV QuickStart.html" bin/zor.swf bin/zor_locked.swf \
    bin/Sounds/PXM_Buttonclick.wav bin/Help/chat.html launcher/Lumivex launcher/ZOR_Menu.swf \
    uninstall/Ostrelle; do
    check "installed: $file" test -e "$TREE$FOLDER/$file"
done
check "eleven sounds" sh -c "[ \$(ls '$TREE$FOLDER/bin/Sounds' | grep -c '\.wav\$') = 11 ]"
(cd "$TREE$FOLDER" && find . | sort) >>"$LOG"

# ---------------------------------------------------------------------------------------------
# The users' hands: xdotool on a virtual screen per user. Positions are those of the views' own
# layouts (fixed-size views, pixels from their top-left corners).
say "Two users: alice on 127.0.0.2, bob on 127.0.0.3 in his own process namespace"
in_tree useradd -m -s /bin/bash alice
in_tree useradd -m -s /bin/bash bob
SHOT=0
shot() { # shot DISPLAY NAME
    [ "${SHOTS:-0}" = 1 ] || return 0
    mkdir -p "$WORK/shots"
    SHOT=$((SHOT + 1))
    in_tree env DISPLAY="$1" xwd -root -silent >"$WORK/shots/$(printf %02d $SHOT)-$2.xwd" 2>/dev/null
    [ -x /usr/bin/convert ] && /usr/bin/convert "$WORK/shots/$(printf %02d $SHOT)-$2.xwd" \
        "$WORK/shots/$(printf %02d $SHOT)-$2.png" 2>/dev/null && rm -f "$WORK/shots/$(printf %02d $SHOT)-$2.xwd"
}
xdo() { # xdo DISPLAY xdotool-arguments...
    local display=$1
    shift
    in_tree env DISPLAY="$display" xdotool "$@"
}
window() { # window DISPLAY TITLE -> id of the first visible window with exactly that title
    local i
    for i in $(seq 1 60); do
        local id
        id=$(xdo "$1" search --onlyvisible --name "^$2\$" 2>/dev/null | head -1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.5
    done
    return 1
}
click() { # click DISPLAY WINDOW X Y   (moves first: glow pictures show on the move)
    xdo "$1" mousemove --window "$2" "$3" "$4"
    sleep 0.3
    xdo "$1" mousemove --window "$2" $(($3 + 1)) "$4"
    sleep 0.3
    xdo "$1" click 1
    sleep 0.5
}
type_into() { # type_into DISPLAY WINDOW X Y TEXT
    click "$1" "$2" "$3" "$4"
    xdo "$1" key --clearmodifiers ctrl+a BackSpace
    xdo "$1" type --delay 30 "$5"
}
listening() { # listening ADDRESS:PORT USER
    in_tree ss -ltnpH "src $1" 2>/dev/null | grep -q VantrelQV &&
        [ "$(in_tree ps -o user= -C VantrelQV | sort -u | grep -c "$2")" -ge 1 ]
}

start_display() { # start_display :N
    # exec: the id kept is the server's own, not that of a subshell around it.
    (exec chroot "$TREE" /usr/bin/Xvfb "$1" -screen 0 1280x900x24 -nolisten tcp -ac) >>"$LOG" 2>&1 &
    PIDS+=($!)
    sleep 2
}

start_copy() { # start_copy USER :N ADDRESS [own-namespace]
    local user=$1 display=$2 address=$3
    if [ "${4:-}" = own-namespace ]; then
        # A process namespace with its own /proc: the copy sees no other copy running.
        unshare --pid --fork --kill-child --mount --mount-proc="$TREE/proc" \
            chroot --userspec="$user:$user" "$TREE" /usr/bin/env -i PATH=/usr/bin:/bin \
            HOME="/home/$user" USER="$user" DISPLAY="$display" VANTRELQV_REPORT_READY=1 \
            "$FOLDER/VantrelQV" -i -b "$address" >"$WORK/$user.out" 2>&1 &
    else
        (exec chroot --userspec="$user:$user" "$TREE" /usr/bin/env -i PATH=/usr/bin:/bin \
            HOME="/home/$user" USER="$user" DISPLAY="$display" VANTRELQV_REPORT_READY=1 \
            "$FOLDER/VantrelQV" -i -b "$address") >"$WORK/$user.out" 2>&1 &
    fi
    PIDS+=($!)
    local i
    for i in $(seq 1 60); do
        grep -q "ready: login" "$WORK/$user.out" && return 0
        sleep 0.5
    done
    return 1
}

create_profile() { # create_profile USER :N PASSWORD FULLNAME
    local user=$1 display=$2 password=$3 name=$4 login console privacy
    login=$(window "$display" "VantrelQV Login") || return 1
    shot "$display" "$user-login"
    click "$display" "$login" 260 $((LOGIN_HEIGHT - 36)) # Create Profile
    privacy=$(window "$display" "VantrelQV Privacy Notice") || return 1
    shot "$display" "$user-privacy"
    click "$display" "$privacy" $PROCEED_X $PROCEED_Y
    console=$(window "$display" "$CONSOLE_CREATE_TITLE") || return 1
    sleep 1
    shot "$display" "$user-create"
    local y=$((ABOUT_Y + 20 + 13)) field
    for field in "$user" "$password" "$password" "$name" "$user@example.org" "555 0100" "Lisbon"; do
        type_into "$display" "$console" $((ABOUT_X + 180 + 100)) "$y" "$field"
        y=$((y + 40))
    done
    shot "$display" "$user-filled"
    click "$display" "$console" $CREATE_X $CREATE_Y
    sleep 2
    shot "$display" "$user-created"
    # The program's own message that the profile was made: its default button closes it.
    local message
    if message=$(window "$display" "VantrelQV Message"); then
        xdo "$display" windowfocus --sync "$message"
        xdo "$display" key Return
        sleep 1
    fi
    [ -f "$TREE$FOLDER/Profiles/$user/$user.enc" ]
}

log_in() { # log_in USER :N PASSWORD
    local user=$1 display=$2 password=$3 login
    login=$(window "$display" "VantrelQV Login") || return 1
    # Right of centre: a message window may still stand in the top-left corner.
    type_into "$display" "$login" 320 166 "$user"
    type_into "$display" "$login" 320 212 "$password"
    xdo "$display" key Return
    sleep 3
    shot "$display" "$user-console"
}

# Where the controls are, in pixels from each view's top-left corner (from the views' layouts).
LOGIN_HEIGHT=340             # frm_Login, 520 x 340; Create Profile centred at 260, 304
PROCEED_X=280 PROCEED_Y=390  # frm_Privacy, 560 x 430
ABOUT_X=235 ABOUT_Y=130      # frame_AboutYou inside the console
CREATE_X=490 CREATE_Y=458    # its Create Profile button
CONSOLE_CREATE_TITLE="Create New Profile"
IP_X=840 IP_Y=105            # txt_IP
CALL_X=840 CALL_Y=141        # btn_Call
MESSAGE_X=445 MESSAGE_Y=540  # txt_Message
CHAT_X=480 CHAT_Y=300        # txt_Chat

console_window() { # console_window DISPLAY -> the console, whatever its title says now
    local i id
    for i in $(seq 1 40); do
        # "VantrelQV - Welcome ...", "VantrelQV - Connecting ... with 1 other." and so on.
        id=$(xdo "$1" search --onlyvisible --name "^VantrelQV - " 2>/dev/null | head -1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.5
    done
    return 1
}

transcript_of() { # transcript_of DISPLAY -> the text of the console's transcript
    local console
    console=$(console_window "$1") || return 1
    click "$1" "$console" "$CHAT_X" "$CHAT_Y"
    xdo "$1" key --clearmodifiers ctrl+a ctrl+c
    sleep 0.5
    in_tree env DISPLAY="$1" xclip -o -selection clipboard 2>/dev/null
}

call_and_chat() { # call_and_chat CALLER-DISPLAY CALLED-DISPLAY CALLED-ADDRESS TEXT
    local caller called
    caller=$(console_window "$1") || { fail "caller's console found"; return; }
    called=$(console_window "$2") || { fail "called console found"; return; }
    type_into "$1" "$caller" $IP_X $IP_Y "$3"
    click "$1" "$caller" $CALL_X $CALL_Y
    local i connected=0
    for i in $(seq 1 30); do
        if in_tree ss -tnH state established "( dst $3 and dport = :80 )" | grep -q .; then
            connected=1
            break
        fi
        sleep 0.5
    done
    sleep 3
    shot "$1" caller-called
    shot "$2" called-answered
    if [ $connected = 1 ]; then pass "the call connected to $3:80"; else fail "the call connected to $3:80"; fi
    in_tree ss -tnH state established >>"$LOG" 2>&1
    echo "caller's window: $(xdo "$1" getwindowname "$caller")" | tee -a "$LOG"
    echo "called window:   $(xdo "$2" getwindowname "$called")" | tee -a "$LOG"

    type_into "$1" "$caller" $MESSAGE_X $MESSAGE_Y "$4"
    xdo "$1" key Return
    sleep 3
    shot "$1" caller-chat
    shot "$2" called-chat
    local text
    text=$(transcript_of "$2")
    echo "--- the called side's transcript:" >>"$LOG"
    echo "$text" >>"$LOG"
    if grep -qF "$4" <<<"$text"; then
        pass "the chat line arrived: \"$4\""
    else
        fail "the chat line arrived on the called side"
    fi
}

start_display :7
start_display :8

if start_copy alice :7 127.0.0.2; then pass "alice's copy shows the login view"; else fail "alice's copy started"; fi
if create_profile alice :7 "alice-pw-1" "Alice Example"; then
    pass "alice created a profile through the views"
else
    fail "alice created a profile"
fi
check "alice's user folder is private to her (700 alice)" \
    sh -c "[ \"\$(chroot '$TREE' stat -c '%a %U' '$FOLDER/Profiles/alice')\" = '700 alice' ]"
log_in alice :7 "alice-pw-1"
sleep 2
if listening 127.0.0.2:80 alice; then pass "alice logged in; her copy listens on 127.0.0.2:80 as alice"; else fail "alice's copy listens on 127.0.0.2:80"; fi
in_tree ss -ltnpH >>"$LOG" 2>&1

if start_copy bob :8 127.0.0.3 own-namespace; then pass "bob's copy (own process namespace) shows the login view"; else fail "bob's copy started in its own namespace"; fi
if create_profile bob :8 "bob-pw-2" "Bob Example"; then pass "bob created a profile"; else fail "bob created a profile"; fi
log_in bob :8 "bob-pw-2"
sleep 2
if listening 127.0.0.3:80 bob; then pass "bob logged in; his copy listens on 127.0.0.3:80"; else fail "bob's copy listens on 127.0.0.3:80"; fi
ALICE_PID=$(in_tree ps -o pid=,user= -C VantrelQV | awk '$2 == "alice" { print $1; exit }')
BOB_PID=$(in_tree ps -o pid=,user= -C VantrelQV | awk '$2 == "bob" { print $1; exit }')
check "the two copies run in different process namespaces" \
    sh -c "[ -n '$ALICE_PID' ] && [ -n '$BOB_PID' ] && [ \"\$(readlink /proc/$ALICE_PID/ns/pid)\" != \"\$(readlink /proc/$BOB_PID/ns/pid)\" ]"

say "bob calls alice and they chat"
call_and_chat :8 :7 127.0.0.2 "Hello Alice, this is Bob on port 80"

# ---------------------------------------------------------------------------------------------
say "Opening documents through the desktop's opener"
check "the desktop's opener came with the package (xdg-open)" test -x "$TREE/usr/bin/xdg-open"
# A viewer that notes what it was given, offered for HTML only at first.
cat >"$TREE/usr/local/bin/vqv-proof-viewer" <<'VIEWER'
#!/bin/sh
echo "$1" >>/tmp/vqv-opened
VIEWER
chmod 755 "$TREE/usr/local/bin/vqv-proof-viewer"
mkdir -p "$TREE/usr/local/share/applications" "$TREE/etc/xdg"
viewer_for() { # viewer_for MIME-TYPES -> the proof viewer is the desktop's program for them
    printf '[Desktop Entry]\nType=Application\nName=Proof viewer\nExec=/usr/local/bin/vqv-proof-viewer %%f\nMimeType=%s\n' \
        "$1" >"$TREE/usr/local/share/applications/vqv-proof-viewer.desktop"
    {
        echo "[Default Applications]"
        tr ';' '\n' <<<"$1" | sed -n 's/.\+/&=vqv-proof-viewer.desktop/p'
    } >"$TREE/etc/xdg/mimeapps.list"
}
viewer_for "text/html;"
rm -f "$TREE/tmp/vqv-opened"
(exec chroot --userspec=alice:alice "$TREE" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME=/home/alice USER=alice DISPLAY=:7 XDG_CURRENT_DESKTOP=X-Generic \
    "$FOLDER/launcher/Lumivex") >"$WORK/lumivex.out" 2>&1 &
PIDS+=($!)
opened() { # opened NAME -> waits until the viewer was given NAME
    local i
    for i in $(seq 1 40); do
        grep -qF "$1" "$TREE/tmp/vqv-opened" 2>/dev/null && return 0
        sleep 0.5
    done
    return 1
}
QUICKSTART_X=150 QUICKSTART_Y=200 # the menu movie's Quick Start button (300 x 400 view)
if menu=$(window :7 "Welcome to the VantrelQV"); then
    pass "the welcome menu shows"
    sleep 2 # the buttons slide in
    shot :7 welcome-menu
    click :7 "$menu" $QUICKSTART_X $QUICKSTART_Y
    if opened "VantrelQV QuickStart.html"; then
        pass "without a program for RTF the launcher opened the HTML twin"
    else
        fail "without a program for RTF the launcher opened the HTML twin"
    fi
    viewer_for "text/html;application/rtf;text/rtf;"
    click :7 "$menu" $QUICKSTART_X $QUICKSTART_Y
    if opened "VantrelQV QuickStart.rtf"; then
        pass "with a program for RTF the launcher opened the RTF document"
    else
        fail "with a program for RTF the launcher opened the RTF document"
    fi
    mv "$TREE/usr/bin/xdg-open" "$TREE/usr/bin/xdg-open.away"
    click :7 "$menu" $QUICKSTART_X $QUICKSTART_Y
    if failure=$(window :7 "Error running program"); then
        pass "without the desktop's opener the launcher gives its own failure text"
        shot :7 launcher-no-opener
        xdo :7 windowfocus --sync "$failure"
        xdo :7 key Return
    else
        fail "without the desktop's opener the launcher gives its own failure text"
    fi
    mv "$TREE/usr/bin/xdg-open.away" "$TREE/usr/bin/xdg-open"
    cat "$TREE/tmp/vqv-opened" >>"$LOG" 2>/dev/null
    xdo :7 windowclose "$menu" 2>/dev/null || true
else
    fail "the welcome menu shows"
fi
cat "$WORK/lumivex.out" >>"$LOG"

# ---------------------------------------------------------------------------------------------
lines_said() { # lines_said LOG -> the lines the package's scripts said about the users' files
    grep -c "^VantrelQV: .*users' files stay" "$1"
}
left_of_program() { # what is left in the install folder besides the users' profiles
    (cd "$TREE$FOLDER" 2>/dev/null && find . -mindepth 1 -not -path './Profiles' -not -path './Profiles/*')
}
reinstall() {
    in_tree env DEBIAN_FRONTEND=noninteractive apt-get install -y /tmp/vantrelqv.deb >>"$LOG" 2>&1
}

say "A plain removal leaves nothing of the program but the users' files"
in_tree dpkg -r vantrelqv >"$WORK/remove.log" 2>&1
cat "$WORK/remove.log" >>"$LOG"
left_of_program >>"$LOG"
check "dpkg -r left nothing of the program in $FOLDER (no clean-up copy either)" \
    sh -c "[ -z \"\$(cd '$TREE$FOLDER' && find . -mindepth 1 -not -path './Profiles' -not -path './Profiles/*')\" ]"
check "dpkg -r took the menu entries, the documentation and the metainfo" \
    sh -c "! ls '$TREE'/usr/share/applications/vantrelqv*.desktop 2>/dev/null && ! [ -e '$TREE/usr/share/doc/vantrelqv' ] && ! ls '$TREE'/usr/share/metainfo/*vantrelqv* 2>/dev/null"
check "dpkg -r kept the users' files" test -f "$TREE$FOLDER/Profiles/alice/alice.enc"
in_tree env DISPLAY=:7 dpkg -P vantrelqv >"$WORK/purge-after-remove.log" 2>&1
cat "$WORK/purge-after-remove.log" >>"$LOG"
check "a purge after the removal says in one line that it could not ask" \
    sh -c "[ \"\$(grep -c \"^VantrelQV: .*users' files stay\" '$WORK/purge-after-remove.log')\" = 1 ]"
check "... and leaves the users' files" test -f "$TREE$FOLDER/Profiles/alice/alice.enc"

say "Purge without a desktop"
reinstall
in_tree env -u DISPLAY DEBIAN_FRONTEND=noninteractive apt-get purge -y vantrelqv >"$WORK/purge.log" 2>&1
cat "$WORK/purge.log" >>"$LOG"
check "purge without a desktop leaves the users' files" test -f "$TREE$FOLDER/Profiles/alice/alice.enc"
check "purge said why, in one line" sh -c "grep -q 'no desktop to ask on' '$WORK/purge.log' && [ \$(grep -c \"^VantrelQV: .*users' files stay\" '$WORK/purge.log') = 1 ]"
check "the program files are gone" sh -c "! [ -e '$TREE$FOLDER/VantrelQV' ] && ! [ -e '$TREE$FOLDER/vqv-term' ] && ! [ -e '$TREE$FOLDER/uninstall/Ostrelle.kept' ]"

say "Purge in a Wayland session (weston, headless, no X): the clean-up asks there"
reinstall
check "reinstalled over the users' files" test -f "$TREE$FOLDER/Profiles/alice/alice.enc"
mkdir -p "$TREE/run/vqv-wayland"
chmod 700 "$TREE/run/vqv-wayland"
(exec chroot "$TREE" /usr/bin/env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR=/run/vqv-wayland \
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
    --socket=wayland-vqv --no-config --idle-time=0 --debug) >>"$LOG" 2>&1 &
PIDS+=($!)
for i in $(seq 1 60); do
    [ -S "$TREE/run/vqv-wayland/wayland-vqv" ] && break
    sleep 0.5
done
wayland() { in_tree env XDG_RUNTIME_DIR=/run/vqv-wayland WAYLAND_DISPLAY=wayland-vqv "$@"; }
# The compositor's record of what its clients ask for, the question's window title among them.
(exec chroot "$TREE" /usr/bin/env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR=/run/vqv-wayland \
    WAYLAND_DISPLAY=wayland-vqv weston-debug proto) >"$WORK/wayland-proto.log" 2>&1 &
PIDS+=($!)
wayland env -u DISPLAY DEBIAN_FRONTEND=noninteractive apt-get purge -y vantrelqv \
    >"$WORK/purge-wayland.log" 2>&1 &
PURGE=$!
asked=0
for i in $(seq 1 60); do
    if grep -q "set_title(\"Vantrel QV - Delete User Files?\")" "$WORK/wayland-proto.log"; then
        asked=1
        break
    fi
    sleep 0.5
done
if [ $asked = 1 ]; then
    pass "the clean-up asked on the Wayland display"
    if [ "${SHOTS:-0}" = 1 ]; then
        sleep 1
        mkdir -p "$WORK/shots" "$TREE/tmp/wayland-shot"
        (cd "$TREE/tmp/wayland-shot" && wayland sh -c 'cd /tmp/wayland-shot && weston-screenshooter') >>"$LOG" 2>&1
        mv "$TREE"/tmp/wayland-shot/*.png "$WORK/shots/cleanup-question-wayland.png" 2>/dev/null
    fi
else
    fail "the clean-up asked on the Wayland display"
fi
# Nobody answers here (the headless compositor has no keyboard): the question goes unanswered.
for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$TREE" ] &&
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$TREE$FOLDER/uninstall/Ostrelle.kept" ] &&
        kill "$pid"
done
wait "$PURGE"
cat "$WORK/purge-wayland.log" >>"$LOG"
check "a question without an answer leaves the users' files" test -f "$TREE$FOLDER/Profiles/alice/alice.enc"
check "... and says so in one line" sh -c "[ \$(grep -c \"^VantrelQV: .*users' files stay\" '$WORK/purge-wayland.log') = 1 ]"
check "the program files are gone after the Wayland purge" sh -c "! [ -e '$TREE$FOLDER/VantrelQV' ] && ! [ -e '$TREE$FOLDER/uninstall' ]"

say "Purge on an X desktop: the clean-up asks, and Yes deletes the profiles folder"
reinstall
check "reinstalled over the users' files" test -f "$TREE$FOLDER/Profiles/alice/alice.enc"
in_tree env DISPLAY=:7 DEBIAN_FRONTEND=noninteractive apt-get purge -y vantrelqv \
    >"$WORK/purge-desktop.log" 2>&1 &
PURGE=$!
# The title is a pattern to xdotool: its "?" is escaped.
if question=$(window :7 "Vantrel QV - Delete User Files\\?"); then
    pass "the clean-up asked on the desktop"
    shot :7 cleanup-question
    xdo :7 windowfocus --sync "$question"
    xdo :7 key alt+y
else
    fail "the clean-up asked on the desktop"
fi
wait "$PURGE"
cat "$WORK/purge-desktop.log" >>"$LOG"
check "Yes deleted the profiles folder" sh -c "! [ -e '$TREE$FOLDER/Profiles' ]"
check "nothing of the product is left" sh -c "! [ -e '$TREE$FOLDER' ]"

say "Done: $FAILURES failure(s); full log in $LOG"
[ "$FAILURES" = 0 ]
