// Functions other parts of the page call before their real file exists; one line each.
function addDeliveryItem() {}
function deliveryModal() {}
