// Faces for the widgets' tests and fuzz target, in Zel: real faces made
// from face! and realised by the back-end's own make-view (`gui/make-view`
// and the other `gui/...` routines made from their keys with
// `_boot-routine`, which the tests' boot environment defines), a stand-in
// `show` that hands a shown face's changes to the back-end object as the
// View engine will, and TUI-helpers with the back-end's own builders.
#pragma once

namespace zel::test {

// Zel source the tests evaluate to get real faces without the View engine. Each `gui` key is bound
// by `_boot-routine` to its native entry. `show` updates a face that already has a state block
// only when `state/2` is not 0, and otherwise realises it. `realise` makes the widget before it
// sets the state, so each child of the pane finds its parent's handle in `parent/state/1`. The
// `unless value?` guard keeps the first back-end object and builders across evaluations, so each
// test copies the originals and not a copy an earlier test changed.
inline const char* const WIDGET_FACES = R"ZEL(
gui: context [
    make-view: _boot-routine [face [object!] parent [handle!]] [gui-OS-make-view]
    update-view: _boot-routine [face [object!]] [gui-OS-update-view]
    update-facet: _boot-routine [
        owner [object!] word [any-word!] value [any-type!] action [word!] new [any-type!]
        index [integer!] part [integer!]
    ] [gui-OS-update-facet]
    destroy-view: _boot-routine [face [object!] empty? [logic!]] [gui-OS-destroy-view]
    show-window: _boot-routine [h [handle!]] [gui-OS-show-window]
    redraw: _boot-routine [h [handle!]] [gui-OS-redraw]
    refresh-window: _boot-routine [h [handle!]] [gui-OS-refresh-window]
    init: _boot-routine [] [gui-init]
    get-screen-size: _boot-routine [] [gui-get-screen-size]
    get-text-size: _boot-routine [face [object!] text [any-type!]] [gui-get-text-size]
    text-box-metrics: _boot-routine [face [object!] value [any-type!] kind [integer!]] [gui-OS-text-box-metrics]
    update-para: _boot-routine [face [object!] kind [integer!]] [gui-update-para]
    update-font: _boot-routine [font [object!] kind [integer!]] [gui-update-font]
    face-handle?: _boot-routine [face [object!]] [gui-face-handle?]
    get-face-handle: _boot-routine [face [object!]] [gui-get-face-handle]
    has-focus?: _boot-routine [h [handle!] return: [logic!]] [gui-has-focus?]
    widget-data: _boot-routine [h [handle!] return: [integer!]] [gui-widget-data]
    set-widget-ui: _boot-routine [h [handle!] ui [any-type!]] [gui-set-widget-ui]
    support-dark-mode?: _boot-routine [return: [logic!]] [gui-support-dark-mode?]
    set-dark-mode: _boot-routine [h [handle!] dark? [logic!] window? [logic!]] [gui-set-dark-mode]
    update-scroller: _boot-routine [scroller [object!] flags [integer!]] [gui-update-scroller]
    get-text-alt: _boot-routine [face [object!] kind [integer!]] [gui-get-text-alt]
    draw-face: _boot-routine [h [handle!] cmds [block!] flags [integer!]] [gui-OS-draw-face]
    request-font: _boot-routine [font [object!] selected [any-type!] mono? [logic!]] [gui-OS-request-font]
    request-file: _boot-routine [
        title [any-type!] name [any-type!] filter [any-type!] save? [logic!] multi? [logic!]
    ] [gui-OS-request-file]
    request-dir: _boot-routine [
        title [any-type!] dir [any-type!] filter [any-type!] keep? [logic!] multi? [logic!]
    ] [gui-OS-request-dir]
    to-image: _boot-routine [face [object!] return: [integer!]] [gui-OS-to-image]
    do-draw: _boot-routine [image [image!] cmds [block!]] [gui-OS-do-draw]
]

show: func [face /with parent /force /nested] [
    either block? face/state [
        if face/state/2 <> 0 [gui/update-view face]
    ] [
        realise face either with [parent] [none]
    ]
    true
]
; Realises the face and its pane as show does: the widget first, then the
; state block; a face realised already is left as it is.
realise: func [face parent /local h child] [
    if block? face/state [return face]
    h: gui/make-view face either parent [parent/state/1] [null-handle]
    if parent [face/parent: parent]
    face/state: reduce [h 0 none false]
    if block? face/pane [foreach child face/pane [realise child face]]
    face
]
make-window: func [wsize wpane /local w] [
    w: realise make face! [type: 'window size: wsize pane: wpane extra: 'win] none
    gui/show-window w/state/1
    w
]

; The back-end's own object and builders, copied afresh for each test (a
; test may change them); the colour mode and the requesters are the tests'
; to choose and to record.
unless value? 'boot-TUI-helpers [
    boot-TUI-helpers: TUI-helpers
    boot-platform: system/view/platform
]
system/view/platform: make boot-platform []
TUI-helpers: make boot-TUI-helpers [
    check-color-support: does [colour-mode]
    request-file: func [title name filter save? multi?] [
        reduce ['request-file :title :name :filter save? multi?]
    ]
    request-dir: func [title dir filter keep? multi?] [
        reduce ['request-dir :title :dir :filter keep? multi?]
    ]
]
colour-mode: 4
)ZEL";

}  // namespace zel::test
