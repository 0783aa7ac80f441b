// Quillmere page scripts: helpers shared by the sign-in and form-fill scripts.
// They run in the program's own script world beside the page, so nothing here
// is visible to the page's scripts and the page's own "$" stays its own.
var qmtools = (function () {
    'use strict';
    var textTypes = ['', 'text', 'email', 'tel', 'number', 'search', 'url'];
    var lastFocused = null;

    document.addEventListener('focusin', function (e) {
        if (qmtools.isFillable(e.target))
            lastFocused = e.target;
    }, true);

    function isVisible(el) {
        if (!el || el.disabled || el.readOnly)
            return false;
        if (window.jQuery)
            return window.jQuery(el).is(':visible') && window.getComputedStyle(el).visibility !== 'hidden';
        var r = el.getBoundingClientRect();
        return r.width > 0 && r.height > 0;
    }

    function inputType(el) {
        return (el.getAttribute('type') || '').toLowerCase();
    }

    function isTextInput(el) {
        return el && el.tagName === 'INPUT' && textTypes.indexOf(inputType(el)) >= 0;
    }

    // The words that describe a field: its name, id, autocomplete, placeholder,
    // aria label and the text of its label, in lower case.
    function describe(el) {
        var parts = [el.name, el.id, el.getAttribute('autocomplete'), el.getAttribute('placeholder'),
                     el.getAttribute('aria-label')];
        if (el.labels)
            for (var i = 0; i < el.labels.length; i++)
                parts.push(el.labels[i].textContent);
        return parts.filter(function (p) { return !!p; }).join(' ').toLowerCase();
    }

    // Puts a value into a field as typing would leave it: through the
    // element's own value setter (so page frameworks see it), then the
    // input and change events.
    function setValue(el, value) {
        if (!el)
            return false;
        el.focus();
        var proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype
                  : el.tagName === 'SELECT' ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
        var setter = Object.getOwnPropertyDescriptor(proto, 'value').set;
        setter.call(el, value);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
        return true;
    }

    // Chooses the option of a list whose value or text is the value
    // (without regard to case); false when none is.
    function selectValue(el, value) {
        var v = String(value).toLowerCase();
        for (var i = 0; i < el.options.length; i++) {
            var o = el.options[i];
            if (o.value.toLowerCase() === v || o.text.trim().toLowerCase() === v
                || (v.length === 1 && o.text.trim().toLowerCase().charAt(0) === v)) {
                return setValue(el, o.value);
            }
        }
        return false;
    }

    function isFillable(el) {
        if (!el || !el.tagName)
            return false;
        if (el.tagName === 'TEXTAREA')
            return true;
        return el.tagName === 'INPUT' && (isTextInput(el) || inputType(el) === 'password');
    }

    // The field that has the focus in the page, else the one that had it last.
    function focusedField() {
        var el = document.activeElement;
        if (isFillable(el))
            return el;
        if (lastFocused && document.contains(lastFocused))
            return lastFocused;
        return null;
    }

    // Sends a form the way the user would: its submit button when it has a
    // visible one, else a submit request (the page's own handlers run).
    function submitForm(form, field) {
        var root = form || document;
        var buttons = root.querySelectorAll('button, input[type=submit], input[type=image]');
        for (var i = 0; i < buttons.length; i++) {
            var b = buttons[i];
            var t = inputType(b);
            if (b.tagName === 'BUTTON' && t !== '' && t !== 'submit')
                continue;
            if (isVisible(b)) {
                b.click();
                return true;
            }
        }
        if (form) {
            if (form.requestSubmit)
                form.requestSubmit();
            else
                form.submit();
            return true;
        }
        if (field)
            field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, bubbles: true }));
        return false;
    }

    return {
        isVisible: isVisible,
        isTextInput: isTextInput,
        isFillable: isFillable,
        inputType: inputType,
        describe: describe,
        setValue: setValue,
        selectValue: selectValue,
        focusedField: focusedField,
        submitForm: submitForm
    };
})();
