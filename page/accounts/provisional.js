// What the page calls before the owner's screens are part of it: one line each.
function ownerPanel() { notYet('Panel de la dueña todavía no'); }
