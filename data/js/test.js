// Quillmere page scripts: the sign-in (Run) and the paste bar's single
// values (ManualFill).
(function () {
    'use strict';

    function visibleInputs(root, test) {
        var all = (root || document).querySelectorAll('input');
        var out = [];
        for (var i = 0; i < all.length; i++)
            if (test(all[i]) && qmtools.isVisible(all[i]))
                out.push(all[i]);
        return out;
    }

    function isPassword(el) { return qmtools.inputType(el) === 'password'; }

    // How well a text field fits the identifier the login type asks for.
    function identifierScore(el, loginType) {
        var words = qmtools.describe(el);
        var type = qmtools.inputType(el);
        var mail = type === 'email' || /e-?mail/.test(words);
        var tel = type === 'tel' || /phone|mobile|\btel\b/.test(words);
        var user = /user|login|account|identifier|\bid\b|name/.test(words);
        if (type === 'search' || /search|query/.test(words))
            return -1;
        if (loginType === 'email')
            return mail ? 3 : user ? 2 : tel ? 0 : 1;
        if (loginType === 'tel')
            return tel ? 3 : user ? 2 : mail ? 0 : 1;
        return user ? 3 : mail ? 2 : tel ? 1 : 1;
    }

    function bestIdentifier(candidates, loginType) {
        var best = null, bestScore = -1;
        for (var i = 0; i < candidates.length; i++) {
            var s = identifierScore(candidates[i], loginType);
            if (s > bestScore) {
                best = candidates[i];
                bestScore = s;
            }
        }
        return best;
    }

    // The text fields of a form (or of the page) that come before the field,
    // in page order.
    function textFieldsBefore(root, field) {
        return visibleInputs(root, qmtools.isTextInput).filter(function (el) {
            return !field || (el.compareDocumentPosition(field) & Node.DOCUMENT_POSITION_FOLLOWING);
        });
    }

    // Signs in: finds the sign-in form, fills the identifier the login type
    // picks ("login": the user name; "email": the e-mail; "tel": the
    // telephone; "default": the user name, or the e-mail without one) and
    // the password, and sends the form only when autoLogin is "true". A page
    // that asks for the identifier alone (e-mail first, password on the
    // next page) gets the identifier. Returns what it filled.
    window.Run = function (login, pwd, email, tel, autoLogin, loginType) {
        var identifier = loginType === 'email' ? (email || login)
                       : loginType === 'tel' ? (tel || login)
                       : loginType === 'login' ? login
                       : (login || email);
        var submit = autoLogin === 'true';
        var passwords = visibleInputs(document, isPassword);
        if (passwords.length > 0) {
            var pwdField = passwords[0];
            var form = pwdField.form;
            var idField = identifier ? bestIdentifier(textFieldsBefore(form || document, pwdField), loginType) : null;
            if (idField)
                qmtools.setValue(idField, identifier);
            if (pwd)
                qmtools.setValue(pwdField, pwd);
            if (submit && pwd)
                qmtools.submitForm(form, pwdField);
            return (idField ? 'identifier ' : '') + (pwd ? 'password' : '');
        }
        if (!identifier)
            return '';
        // the identifier alone: a form with one fitting text field
        var forms = document.forms;
        for (var i = 0; i < forms.length; i++) {
            var fields = visibleInputs(forms[i], qmtools.isTextInput);
            if (fields.length !== 1 || identifierScore(fields[0], loginType) < 2)
                continue;
            qmtools.setValue(fields[0], identifier);
            if (submit)
                qmtools.submitForm(forms[i], fields[0]);
            return 'identifier';
        }
        return '';
    };

    // Puts one value into the field that has the focus in the page.
    window.ManualFill = function (value) {
        var el = qmtools.focusedField();
        if (!el)
            return false;
        return qmtools.setValue(el, value);
    };
})();
