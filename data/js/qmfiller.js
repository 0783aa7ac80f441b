// Quillmere page scripts: the personal values of the vault, handed over one
// by one (qmfiller.connect_single_value), and autofill, which puts them into
// the empty fields of the page's forms that ask for them. Sign-in forms
// (forms with a password field) are left to Run.
var qmfiller = (function () {
    'use strict';
    var values = {};

    // Which fields each value goes to, tested against the field's words
    // (qmtools.describe); the first rule that a field meets decides.
    var rules = [
        ['email2', /e-?mail/],
        ['address2', /address.?2|address.?line.?2|apartment|suite/],
        ['address1', /address.?1|address.?line.?1|street|^address|\baddress\b/],
        ['first_name', /first.?name|fname|given.?name|forename/],
        ['middle_name', /middle/],
        ['last_name', /last.?name|lname|surname|family.?name/],
        ['full_name', /full.?name|your.?name|^name\b/],
        ['city', /city|town/],
        ['zip', /zip|postal|post.?code/],
        ['state', /state|province|region/],
        ['gender', /gender|\bsex\b/],
        ['timezone', /time.?zone/],
        ['home_phone', /home.?(phone|tel)/],
        ['work_phone', /work.?(phone|tel)|office.?(phone|tel)/],
        ['cell_phone', /cell|mobile|phone|\btel\b/]
    ];

    function connect_single_value(name, value) {
        values[String(name)] = String(value);
    }

    function fieldFor(el) {
        var words = qmtools.describe(el);
        var type = qmtools.inputType(el);
        if (type === 'email')
            return 'email2';
        if (type === 'tel' && !/home|work|office/.test(words))
            return 'cell_phone';
        for (var i = 0; i < rules.length; i++)
            if (rules[i][1].test(words))
                return rules[i][0];
        return null;
    }

    // Fills every empty, visible field that asks for a handed-over value;
    // returns how many it filled.
    function fill() {
        var filled = 0;
        var fields = document.querySelectorAll('input, select, textarea');
        for (var i = 0; i < fields.length; i++) {
            var el = fields[i];
            if (el.form && el.form.querySelector('input[type=password]'))
                continue;
            var isSelect = el.tagName === 'SELECT';
            if (!isSelect && !(qmtools.isTextInput(el) || el.tagName === 'TEXTAREA'))
                continue;
            if (!qmtools.isVisible(el) || (!isSelect && el.value !== ''))
                continue;
            var name = fieldFor(el);
            if (!name || !values[name])
                continue;
            if (isSelect ? qmtools.selectValue(el, values[name]) : qmtools.setValue(el, values[name]))
                filled++;
        }
        return filled;
    }

    return { connect_single_value: connect_single_value, fill: fill, values: values };
})();

function autofill() {
    return qmfiller.fill();
}
