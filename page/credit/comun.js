// Small pieces shared by the credit, inventory, goods-received and expense screens.

function crLogo() { return `<div class="crLogoBox">${logoHTML(96)}</div>`; }
