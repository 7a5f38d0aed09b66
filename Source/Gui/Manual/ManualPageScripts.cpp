/*
 * Builds the JavaScript texts that are evaluated in the manual's page. The scripts work together
 * through globals on the page's window: the place keeper, the jump and the state report share the
 * current heading, while the find and the clear share the match list, the current index and the
 * last query. A search goes from queryVariants() through JSON into the find function, which clears
 * the old result and searches, or only steps on. These globals belong to the document, so a newly
 * loaded page starts without them and needs the place keeper installed again.
 */
#include "Gui/Manual/ManualPageScripts.h"

#include "Selkor.h"

namespace
{
    // The clear script's steps, shared letter for letter by the clear script and the find script
    // (which runs them inline before it searches afresh). A macro, so both stay plain literals.
#define SELKOR_MANUAL_CLEAR_STEPS \
        "if(window.CSS&&CSS.highlights){CSS.highlights.delete('selkor-match');CSS.highlights.delete('selkor-current');}" \
        "var ms=document.querySelectorAll('mark[data-selkor]');" \
        "for(var i=0;i<ms.length;i++){var m=ms[i];var p=m.parentNode;if(!p){continue;}" \
        "while(m.firstChild){p.insertBefore(m.firstChild,m);}p.removeChild(m);p.normalize();}" \
        "window.__selkorMatches=[];window.__selkorCurrent=0;window.__selkorQuery=null;"

    // The find, as a function of the variants, the style sheet and the from-top flag.
    // Text nodes are searched one by one (a word split by an element is not found); a hit
    // inside script, style or head, or in an element that is not rendered, does not count;
    // the first variant with a hit decides. Hits are wrapped from the last back to the first,
    // so the offsets of earlier hits in the same text node stay valid.
    juce::String manualScriptFindFunction()
    {
        // Returns an unapplied function expression; makeFindScript() appends the arguments. Where
        // the browser has the CSS highlight API, matches are ranges and the document stays
        // untouched; elsewhere each is wrapped in a mark element. Stepping wraps round: with 3
        // matches and index 2, (2+1)%3 gives 0 and the answer "1,3". Because the hits are walked
        // backwards, unshift puts the list back into document order.
        return juce::String ("(function(vs,css,fromTop){")
            + "if(!document.getElementById('selkor-find-style')){var st=document.createElement('style');"
              "st.id='selkor-find-style';st.textContent=css;(document.head||document.documentElement).appendChild(st);}"
              "var hl=!!(window.CSS&&CSS.highlights&&window.Highlight);"
              "var show=function(){var ms=window.__selkorMatches||[];var c=window.__selkorCurrent;"
              "if(hl){var others=new Highlight();var cur=new Highlight();"
              "for(var i=0;i<ms.length;i++){if(i===c){cur.add(ms[i]);}else{others.add(ms[i]);}}"
              "CSS.highlights.set('selkor-match',others);CSS.highlights.set('selkor-current',cur);}"
              "else{for(var j=0;j<ms.length;j++){ms[j].className=(j===c)?'selkor-current':'selkor-match';}}"
              "var m=ms[c];if(m){var r=m.getBoundingClientRect();"
              "if(r.top<0||r.bottom>window.innerHeight){window.scrollBy(0,r.top-window.innerHeight/3);}}"
              "return ms.length?(c+1)+','+ms.length:'0,0';};"
              "var key=vs.join('|');"
              "if(!fromTop&&window.__selkorQuery===key&&window.__selkorMatches&&window.__selkorMatches.length>0){"
              "window.__selkorCurrent=(window.__selkorCurrent+1)%window.__selkorMatches.length;return show();}"
            + "(function(){" SELKOR_MANUAL_CLEAR_STEPS "})();"
            + "window.__selkorQuery=key;"
              "var root=document.body||document.documentElement;var nodes=[];"
              "var walker=document.createTreeWalker(root,NodeFilter.SHOW_TEXT,null);var n;"
              "while((n=walker.nextNode())){nodes.push(n);}"
              "var hits=[];var len=0;"
              "for(var v=0;v<vs.length&&hits.length===0;v++){var q=String(vs[v]).toLowerCase();len=q.length;if(!len){continue;}"
              "for(var k=0;k<nodes.length;k++){var s=nodes[k].nodeValue.toLowerCase();if(s.indexOf(q)<0){continue;}"
              "var pe=nodes[k].parentElement;"
              "if(!pe||pe.closest('script,style,head')||pe.getClientRects().length===0){continue;}"
              "var o=s.indexOf(q);while(o>=0){hits.push([nodes[k],o]);o=s.indexOf(q,o+len);}}}"
              "var list=[];"
              "for(var h=hits.length-1;h>=0;h--){var rg=document.createRange();"
              "rg.setStart(hits[h][0],hits[h][1]);rg.setEnd(hits[h][0],hits[h][1]+len);"
              "if(hl){list.unshift(rg);}else{var mk=document.createElement('mark');mk.setAttribute('data-selkor','');"
              "rg.surroundContents(mk);list.unshift(mk);}}"
              "window.__selkorMatches=list;window.__selkorCurrent=0;return show();})";
    }

    // Gives the bare channels, such as "16,32,48" for 0xFF102030, so that the caller can put them
    // in rgb() or add its own opacity in rgba().
    juce::String manualScriptRgb (juce::Colour colour)
    {
        return juce::String (colour.getRed()) + "," + juce::String (colour.getGreen()) + "," + juce::String (colour.getBlue());
    }

    // Writes on one line; a string comes out quoted and escaped, an array as an array literal.
    juce::String manualScriptJson (const juce::var& value)
    {
        return juce::JSON::toString (value, true);
    }
}

namespace Gui::ManualPageScripts
{
    const char* const markPlaceCall = "window.__selkorMark&&window.__selkorMark()";

    // The place is the last heading whose top is at most 8 pixels below the view's top: tops of
    // -400, 5 and 300 choose the second. The loop stops at the first heading further down, so it
    // relies on headings standing in document order. Above the first heading the place is null and
    // a resize restores nothing. The 300 ms pause also holds for calls through markPlaceCall, so a
    // run of resizes keeps the place it began with.
    const char* const placeKeeperScript =
        "(function(){if(window.__selkorPlaceKeeper){return;}"
        "window.__selkorPlaceKeeper=true;window.__selkorPlace=null;window.__selkorLast='installed';"
        "var settleUntil=0;"
        "var mark=function(){if(Date.now()<settleUntil){window.__selkorLast='reflow scroll ignored';return;}"
        "var hs=document.querySelectorAll('h1[id],h2[id],h3[id]');var place=null;"
        "for(var i=0;i<hs.length;i++){if(hs[i].getBoundingClientRect().top<=8){place=hs[i].id;}else{break;}}"
        "window.__selkorPlace=place;window.__selkorLast='marked';};"
        "window.__selkorMark=mark;"
        "window.addEventListener('scroll',mark,{passive:true});"
        "window.addEventListener('resize',function(){settleUntil=Date.now()+300;"
        "var id=window.__selkorPlace;var e=id?document.getElementById(id):null;"
        "if(e){e.scrollIntoView({block:'start'});window.__selkorLast='restored #'+id;}"
        "else{window.__selkorLast='resize, nothing to restore';}});"
        "mark();})()";

    // Works out the top heading afresh by the keeper's 8 pixel rule, so a difference between "top"
    // and "place" in the answer shows that the stored place is behind.
    const char* const pageStateScript =
        "(function(){var hs=document.querySelectorAll('h1[id],h2[id],h3[id]');var top=null;"
        "for(var i=0;i<hs.length;i++){if(hs[i].getBoundingClientRect().top<=8){top=hs[i].id;}else{break;}}"
        "return 'y='+Math.round(window.scrollY)+' width='+window.innerWidth+' top=#'+top+' keeper='"
        "+(window.__selkorPlaceKeeper?'on':'off')+' place=#'+window.__selkorPlace+' last='+window.__selkorLast;})()";

    // The enclosing function keeps the steps' variables out of the page's globals.
    const char* const clearScript = "(function(){" SELKOR_MANUAL_CLEAR_STEPS "return true;})()";

    const char* const selectionScript = "window.getSelection().toString()";

    // For "low  cut" the result is "low cut", "low-cut", "lowcut"; the hyphens-to-spaces form
    // equals the first and is dropped. A blank query gives an empty list, with which the find
    // answers "0,0".
    juce::StringArray queryVariants (const juce::String& query)
    {
        const auto trimmed = query.trim();
        if (trimmed.isEmpty())
            return {};

        juce::StringArray pieces;
        pieces.addTokens (trimmed, " ", {});
        pieces.removeEmptyStrings();
        const auto spaced = pieces.joinIntoString (" ");

        juce::StringArray variants;
        for (const auto& candidate : { spaced,
                                       spaced.replace (" ", "-"),
                                       spaced.replace ("-", " "),
                                       spaced.removeCharacters (" -") })
            if (candidate.isNotEmpty() && ! variants.contains (candidate))
                variants.add (candidate);
        return variants;
    }

    juce::String makeFindCss()
    {
        const auto rgb = manualScriptRgb (selkor::palette::accent);
        const auto background = "#" + selkor::palette::surfaceDark.toDisplayString (false).toUpperCase();
        const auto matchStyle = "background-color:rgba(" + rgb + ",0.25);";
        const auto currentStyle = "background-color:rgb(" + rgb + ");color:" + background + ";";

        // The mark rules have equal specificity, so the neutral reset must stay before the two
        // class rules or it would override them. The highlight rules stay separate from the mark
        // rules, because a browser that doesn't know the selector drops the whole rule it stands
        // in.
        return "::highlight(selkor-match){" + matchStyle + "}::highlight(selkor-current){" + currentStyle + "}"
             + "mark[data-selkor]{background:none;color:inherit;}mark.selkor-match{" + matchStyle
             + "}mark.selkor-current{" + currentStyle + "}";
    }

    juce::String makeFindScript (const juce::String& query, bool fromTop)
    {
        juce::Array<juce::var> variants;
        for (const auto& variant : queryVariants (query))
            variants.add (variant);

        return manualScriptFindFunction() + "(" + manualScriptJson (variants) + "," + manualScriptJson (makeFindCss())
             + "," + (fromTop ? "true" : "false") + ")";
    }

    // Storing the place here lets a resize straight after the jump return to this heading, even
    // before a scroll event has marked it. An empty id counts as not found.
    juce::String makeJumpScript (const juce::String& headingId)
    {
        return juce::String ("(function(id){var e=id?document.getElementById(id):null;if(!e){window.scrollTo(0,0);return false;}"
                             "e.scrollIntoView({block:'start'});window.__selkorPlace=id;window.__selkorLast='jumped #'+id;return true;})(")
             + manualScriptJson (headingId) + ")";
    }
}

#undef SELKOR_MANUAL_CLEAR_STEPS
