// What the credit, supplier and stock screens call before their real code is
// part of the page: one line each, deleted when the real function lands.
function fiadoReminderHTML() { return ''; }
function supplierReminderHTML() { return ''; }
function scheduleTestReminders() {}
function checkReminders() {}
