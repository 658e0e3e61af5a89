// What the credit, supplier and stock screens call before their real code is
// part of the page: one line each, deleted when the real function lands.
