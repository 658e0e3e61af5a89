// What the sign-in calls before its real code is part of the page: one line
// each, deleted when the real function lands.
