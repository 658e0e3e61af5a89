// What the page calls before the reminders are part of it: one line each, deleted when the real one lands.
function supplierReminderHTML() { return ''; }
function scheduleTestReminders() {}
