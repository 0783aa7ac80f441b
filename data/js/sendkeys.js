// Quillmere page scripts: puts a text into a field as a sequence of key
// events, for pages that listen to keys rather than to input events.
var qmsendkeys = (function () {
    'use strict';
    function keyEvent(el, type, ch) {
        el.dispatchEvent(new KeyboardEvent(type, { key: ch, char: ch, bubbles: true, cancelable: true }));
    }

    // Types the text into the field: for each character a key down, press
    // and up around the value growing by that character; then the change
    // event. The field ends holding exactly the text.
    function sendKeys(el, text) {
        if (!el)
            return false;
        el.focus();
        qmtools.setValue(el, '');
        var value = '';
        var chars = Array.from(String(text));
        for (var i = 0; i < chars.length; i++) {
            keyEvent(el, 'keydown', chars[i]);
            keyEvent(el, 'keypress', chars[i]);
            value += chars[i];
            var proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
            Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
            el.dispatchEvent(new InputEvent('input', { data: chars[i], inputType: 'insertText', bubbles: true }));
            keyEvent(el, 'keyup', chars[i]);
        }
        el.dispatchEvent(new Event('change', { bubbles: true }));
        return el.value === String(text);
    }

    return { sendKeys: sendKeys };
})();
